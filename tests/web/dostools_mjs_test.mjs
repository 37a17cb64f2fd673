// dostools.mjs against the native programs on the same files: every output's bytes, the lines
// printed and the status, over thousands of random databases and text files.
//   node --test tests/web/dostools_mjs_test.mjs    (after cmake --build --preset web and the
//   native build in build/)
import assert from "node:assert/strict";
import {readFileSync} from "node:fs";
import {join} from "node:path";
import {test} from "node:test";

import {
  pageDir, random, randomCleanOptions, randomConvertOptions, randomDatabase, randomText,
  root, runNative, sameBytes,
} from "./cases.mjs";

const dostools = await import(join(pageDir, "dostools.mjs"));
const ROUNDS = Number(process.env.DOSTOOLS_WEB_ROUNDS || 1000);
const formats = await dostools.formats();
const stems = ["DB", "kunden", "Adressen", "Müller", "data.old", "A B"];

function expectSameRun(label, result, native, inputs) {
  assert.equal(result.status, native.status, label + ": status");
  assert.equal(result.stdout, native.stdout, label + ": standard output");
  assert.equal(result.stderr, native.stderr, label + ": standard error");
  const outputs = new Map(result.outputs.map((output) => [output.name, output.bytes]));
  for (const [name, bytes] of native.files) {
    const given = inputs.find((file) => file.name === name);
    if (outputs.has(name)) {
      assert.ok(sameBytes(outputs.get(name), bytes), label + ": the bytes of " + name);
    } else {
      assert.ok(given && sameBytes(given.bytes, bytes), label + ": " + name + " written natively only");
    }
  }
  for (const name of outputs.keys()) assert.ok(native.files.has(name), label + ": " + name + " not written natively");
}

function randomDatabases(r) {
  const files = [];
  const count = 1 + r.below(3);
  for (let i = 0; i < count; ++i) files.push(...randomDatabase(r, r.pick(stems) + i));
  return files;
}

test("the formats and their options are the ones the program takes", async () => {
  const byId = new Map(formats.map((format) => [format.id, format.options]));
  assert.deepEqual(byId.get("wp").includes("bom"), false);
  assert.deepEqual(["bom", "delimiter", "escapeFormulas", "strict"].filter((key) => byId.get("csv").includes(key)),
                   ["bom", "delimiter", "escapeFormulas", "strict"]);
  for (const format of formats) {
    for (const option of ["bom", "delimiter", "escapeFormulas", "strict", "cleanEnd"]) {
      const words = dostools.commandLine.convert([], {format: format.id, [option]: option === "delimiter" ? ";" : true});
      const native = runNative("mergeloom", [...words, "NONE"], []);
      assert.equal(format.options.includes(option), native.status !== 2, format.id + " " + option);
    }
  }
});

test("convert gives the bytes, lines and status of mergeloom --batch", async () => {
  const r = random(30);
  for (let round = 0; round < ROUNDS; ++round) {
    const files = randomDatabases(r);
    const options = randomConvertOptions(r, formats);
    const result = await dostools.convert(files, options);
    const native = runNative("mergeloom", dostools.commandLine.convert(files, options), files);
    expectSameRun("round " + round + " " + JSON.stringify(options), result, native, files);
  }
});

test("info gives the objects of mergeloom --info --json", async () => {
  const r = random(31);
  for (let round = 0; round < ROUNDS / 4; ++round) {
    const files = randomDatabases(r);
    const options = r.chance(0.5) ? {codepage: r.pick([437, 850, 866])} : {};
    const result = await dostools.info(files, options);
    const native = runNative("mergeloom", dostools.commandLine.info(files, options), files);
    expectSameRun("round " + round, result, native, files);
    assert.deepEqual(result.databases, native.stdout.split("\n").filter(Boolean).map((line) => JSON.parse(line)));
  }
});

test("clean gives the bytes, lines and status of text --in-place", async () => {
  const r = random(32);
  for (let round = 0; round < ROUNDS; ++round) {
    const files = [];
    const count = 1 + r.below(4);
    for (let i = 0; i < count; ++i) files.push({name: r.pick(["a.txt", "READ.ME", "menü.txt", "b"]) + i, bytes: randomText(r)});
    const options = randomCleanOptions(r);
    const result = await dostools.clean(files, options);
    const native = runNative("text", dostools.commandLine.clean(files, options), files);
    expectSameRun("round " + round + " " + JSON.stringify(options), result, native, files);
  }
});

test("the examples convert as the README shows them", async () => {
  const files = ["SAMPLE.HDR", "SAMPLE.DTA"].map((name) => ({name, bytes: new Uint8Array(readFileSync(join(root, "examples", name)))}));
  const result = await dostools.convert(files);
  assert.deepEqual(result.report, ["SAMPLE.HDR: 12 records of 6 fields into SAMPLE.WP", "1 converted, 0 failed, 0 with warnings"]);
  assert.ok(sameBytes(result.outputs[0].bytes, readFileSync(join(root, "examples/expected/SAMPLE.WP"))));
});

test("an output past the WebAssembly's memory fails alone, with a line that says so", async () => {
  const record = Buffer.from("Alice Brown".padEnd(20) + "Springfield".padEnd(14) + "\n", "latin1");
  const data = Buffer.alloc(Math.floor(2.2e9 / record.length) * record.length);
  for (let at = 0; at < data.length; at += record.length) record.copy(data, at);
  const header = new TextEncoder().encode("NAME\r\n20\r\nCITY\r\n14\r\n");
  const sample = ["SAMPLE.HDR", "SAMPLE.DTA"].map((name) => ({name, bytes: new Uint8Array(readFileSync(join(root, "examples", name)))}));
  const result = await dostools.convert([{name: "BIG.HDR", bytes: header}, {name: "BIG.DTA", bytes: data}, ...sample]);
  assert.equal(result.status, 1);
  assert.deepEqual(result.outputs.map((output) => output.name), ["SAMPLE.WP"]);
  assert.ok(result.report.includes("mergeloom: BIG.WP: too large for the memory of this page (2 GiB at most); " +
                                   "nothing is written (the mergeloom program converts it)"), result.report.join("\n"));
  assert.equal(result.report.at(-1), "1 converted, 1 failed, 0 with warnings");
});

test("a file given twice, without a plain name or without its bytes is refused", async () => {
  const bytes = new Uint8Array(1);
  await assert.rejects(dostools.clean([{name: "a", bytes}, {name: "a", bytes}], {letters: "t"}), /given twice/);
  await assert.rejects(dostools.convert([{name: "A.HDR", bytes: new ArrayBuffer(1)}]), /must be a Uint8Array/);
  for (const name of ["", "../a", "x/y", ".."]) {
    await assert.rejects(dostools.convert([{name, bytes}]), /without a slash/);
  }
});
