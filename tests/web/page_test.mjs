// The page in Debian's headless Chromium, opened from the file system: the examples and a
// hundred random databases and text files given through its inputs, its controls set, every
// output downloaded and compared byte for byte with the native programs' on the same files.
//   node --test tests/web/page_test.mjs    (after cmake --build --preset web and the native
//   build in build/)
import assert from "node:assert/strict";
import {readFileSync} from "node:fs";
import {createServer} from "node:http";
import {createRequire} from "node:module";
import {join} from "node:path";
import {after, before, test} from "node:test";
import {pathToFileURL} from "node:url";

import {launch} from "./browser.mjs";
import {
  pageDir, random, randomCleanOptions, randomConvertOptions, randomDatabase, randomText,
  root, runNative, sameBytes,
} from "./cases.mjs";

const dostools = await import(join(pageDir, "dostools.mjs"));
const fflate = createRequire(join(root, "web/package.json"))("fflate");
const pageUrl = pathToFileURL(join(pageDir, "index.html")).href;
const formats = await dostools.formats();

let browser;
let page;
const requests = [];

before(async () => {
  browser = await launch();
  browser.context.on("request", (request) => requests.push(request.url()));
  page = await browser.context.newPage();
  page.on("pageerror", (error) => assert.fail("the page threw: " + error.message));
  await page.goto(pageUrl);
  await page.waitForSelector("body[data-ready=true]");
});

after(async () => {
  await browser?.close();
});

const asUpload = (files) => files.map((file) => ({name: file.name, mimeType: "application/octet-stream",
  buffer: Buffer.from(file.bytes)}));

async function download(link) {
  const [saved] = await Promise.all([page.waitForEvent("download"), link.click()]);
  const path = await saved.path();
  return {name: saved.suggestedFilename(), bytes: new Uint8Array(readFileSync(path))};
}

// Every output link of a section, downloaded; the zip's entries beside them.
async function downloads(section, zipSelector) {
  const outputs = new Map();
  for (const link of await page.locator(section + " a[download]").all()) {
    if ((await link.getAttribute("download")).endsWith(".zip")) continue;
    const file = await download(link);
    outputs.set(file.name, file.bytes);
  }
  const zipLinks = page.locator(zipSelector + " a[download]");
  const zip = (await zipLinks.count()) ? fflate.unzipSync((await download(zipLinks.first())).bytes) : {};
  return {outputs, zip};
}

function expectOutputsAsNative(label, {outputs, zip}, native, inputs) {
  const written = [...native.files].filter(([name]) => !inputs.some((file) => file.name === name));
  assert.deepEqual([...outputs.keys()].sort(), written.map(([name]) => name).sort(), label + ": the outputs");
  for (const [name, bytes] of written) {
    assert.ok(sameBytes(outputs.get(name), bytes), label + ": the bytes of " + name);
    assert.ok(sameBytes(zip[name], bytes), label + ": the bytes of " + name + " in the zip");
  }
  assert.equal(Object.keys(zip).length, written.length, label + ": the zip's entries");
}

// The check boxes of the format options, by option.
const checkBoxes = {bom: "#bom", escapeFormulas: "#escape-formulas", strict: "#strict", cleanEnd: "#clean-end"};

async function setControls(options) {
  await page.selectOption("#format", options.format);
  await page.selectOption("#database-codepage", String(options.codepage ?? 437));
  const format = formats.find((known) => known.id === options.format);
  for (const key of format.options) {
    if (key === "delimiter") await page.selectOption("#delimiter", options.delimiter ?? ",");
    else await page.setChecked(checkBoxes[key], Boolean(options[key]));
  }
}

// The page as opened anew: Chromium lets one page load start ten downloads, so each round
// (at most eight outputs and their zip) has a page of its own.
async function openPage() {
  await page.goto(pageUrl);
  await page.waitForSelector("body[data-ready=true]");
}

async function convertOnPage(files, options) {
  await openPage();
  await setControls(options);
  await page.setInputFiles("#database-files", asUpload(files));
  await page.waitForSelector("#databases[data-state=listed]");
  await page.click("#convert");
  await page.waitForSelector("#databases[data-state=converted]");
}

async function pageLines(selector) {
  return page.locator(selector + " li").allTextContents();
}

test("the examples and a hundred random databases convert to the programs' bytes", async () => {
  const r = random(40);
  const examples = ["SAMPLE.HDR", "SAMPLE.DTA"].map((name) => ({name, bytes: new Uint8Array(readFileSync(join(root, "examples", name)))}));
  for (let round = 0; round < 13; ++round) {
    const files = round === 0 ? [...examples] : [];
    for (let i = files.length / 2; i < 8; ++i) files.push(...randomDatabase(r, "DB" + round + "-" + i));
    const options = round === 0 ? {format: "wp"} : randomConvertOptions(r, formats);
    if (options.format === "csv" && options.delimiter === ",") delete options.delimiter;
    options.codepage ??= 437;
    await convertOnPage(files, options);
    const label = "round " + round + " " + JSON.stringify(options);
    const given = files.filter((file) => /\.(hdr|dta)$/i.test(file.name));
    const native = runNative("mergeloom", dostools.commandLine.convert(given, options), given);
    expectOutputsAsNative(label, await downloads("#databases", "#database-zip"), native, given);
    const lines = native.stdout.split("\n").concat(native.stderr.split("\n")).filter(Boolean);
    const summary = lines.find((line) => / converted, /.test(line));
    assert.equal(await page.textContent("#database-summary"), summary, label + ": the summary");
    assert.equal(await page.textContent("#announce"), summary, label + ": the summary announced");
    assert.deepEqual((await pageLines("#databases")).sort(), lines.filter((line) => line !== summary).sort(),
                     label + ": the lines beside the databases");
  }
});

test("text files are cleaned to text --in-place's bytes, binary ones left out unless forced", async () => {
  const r = random(41);
  const sample = {name: "sample.txt", bytes: new Uint8Array(readFileSync(join(root, "examples/sample.txt")))};
  for (let round = 0; round < 5; ++round) {
    const files = round === 0 ? [sample] : [];
    for (let i = files.length; i < 8; ++i) files.push({name: "file" + round + "-" + i + ".txt", bytes: randomText(r)});
    let options = randomCleanOptions(r);
    if (round === 0) options = {letters: "rt"};
    if (options.utf8) options.unix = true;  // the page's controls give what the program takes
    options.letters = (options.letters ?? "").replace(/f/gi, "");
    if (!options.letters && !options.unix) options.letters = "t";
    await openPage();
    await page.fill("#letters", options.letters);
    await page.setChecked("#unix", Boolean(options.unix));
    await page.setChecked("#utf8", Boolean(options.utf8));
    await page.selectOption("#text-codepage", options.codepage ? String(options.codepage) : "");
    await page.setChecked("#force", Boolean(options.force));
    await page.setInputFiles("#text-files", asUpload(files));
    await page.click("#clean");
    await page.waitForSelector("#texts[data-state=cleaned]");
    const label = "round " + round + " " + JSON.stringify(options);
    const native = runNative("text", dostools.commandLine.clean(files, options), files);
    assert.equal(native.status === 2, false, label + ": a command line the program takes");
    const {outputs, zip} = await downloads("#texts", "#text-zip");
    const changed = files.filter((file) => !native.stderr.includes(" " + file.name + ":"));
    assert.deepEqual([...outputs.keys()].sort(), changed.map((file) => file.name).sort(), label + ": the outputs");
    for (const file of changed) {
      assert.ok(sameBytes(outputs.get(file.name), native.files.get(file.name)), label + ": " + file.name);
      assert.ok(sameBytes(zip[file.name], native.files.get(file.name)), label + ": " + file.name + " in the zip");
    }
    assert.deepEqual((await pageLines("#text-list .lines")).sort(), native.stderr.split("\n").filter(Boolean).sort(),
                     label + ": the lines beside the files");
  }
});

test("every control is reached and used by keyboard alone", async () => {
  await openPage();
  const reached = new Set();
  async function tabTo(id) {
    for (let i = 0; i < 60; ++i) {
      await page.keyboard.press("Tab");
      const at = await page.evaluate(() => document.activeElement?.id);
      reached.add(at);
      if (at === id) return;
    }
    assert.fail("Tab never reaches #" + id);
  }
  await tabTo("database-files");
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.keyboard.press("Space")]);
  const files = ["SAMPLE.HDR", "SAMPLE.DTA"].map((name) => join(root, "examples", name));
  await chooser.setFiles(files);
  await page.waitForSelector("#databases[data-state=listed]");
  await tabTo("format");
  await page.keyboard.type("C");  // CSV, chosen by its first letter as a closed list allows
  await tabTo("delimiter");
  await page.keyboard.type(";");
  await tabTo("bom");
  await page.keyboard.press("Space");
  await tabTo("convert");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#databases[data-state=converted]");
  const options = {format: "csv", delimiter: ";", bom: true};
  const given = files.map((path, i) => ({name: ["SAMPLE.HDR", "SAMPLE.DTA"][i], bytes: readFileSync(path)}));
  const native = runNative("mergeloom", dostools.commandLine.convert(given, options), given);
  // The download link, reached by Tab and followed with Enter.
  const name = "SAMPLE.csv";
  for (let i = 0; i < 20; ++i) {
    await page.keyboard.press("Tab");
    if (await page.evaluate(() => document.activeElement?.getAttribute("download")) === name) break;
  }
  const [saved] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Enter")]);
  assert.ok(sameBytes(readFileSync(await saved.path()), native.files.get(name)));
  for (const id of ["database-folder", "database-codepage", "escape-formulas", "strict", "database-clear"]) {
    await tabTo(id);
  }
  await tabTo("text-files");
  const [textChooser] = await Promise.all([page.waitForEvent("filechooser"), page.keyboard.press("Space")]);
  await textChooser.setFiles([join(root, "examples/sample.txt")]);
  await tabTo("letters");
  await page.keyboard.type("tu");
  for (const id of ["unix", "utf8", "text-codepage", "force"]) await tabTo(id);
  await tabTo("clean");
  await page.keyboard.press("Space");
  await page.waitForSelector("#texts[data-state=cleaned]");
  const sample = [{name: "sample.txt", bytes: readFileSync(join(root, "examples/sample.txt"))}];
  const cleaned = runNative("text", dostools.commandLine.clean(sample, {letters: "tu"}), sample);
  const link = page.locator("#text-list a[download='sample.txt']");
  assert.ok(sameBytes((await download(link)).bytes, cleaned.files.get("sample.txt")));
});

test("every control has a label, and the page reads at 320 px in light and dark", async () => {
  const unlabelled = await page.evaluate(() => [...document.querySelectorAll("input, select, button")]
      .filter((control) => !(control.labels?.length || control.getAttribute("aria-label") ||
                             (control.tagName === "BUTTON" && control.textContent.trim())))
      .map((control) => control.id));
  assert.deepEqual(unlabelled, []);
  assert.equal(await page.getAttribute("#announce", "aria-live"), "polite");
  // The formats the program writes, each showing the options it takes and no others.
  assert.deepEqual(await page.locator("#format option").allTextContents(), formats.map((format) => format.label));
  for (const format of formats) {
    await page.selectOption("#format", format.id);
    const shown = await page.evaluate(() => [...document.querySelectorAll("#databases .option")]
        .filter((option) => !option.hidden).map((option) => option.dataset.option));
    assert.deepEqual(shown.sort(), [...format.options].sort(), format.id);
  }
  // UTF-8 comes with Unix line ends, as the program takes it.
  await page.check("#utf8");
  assert.ok(await page.isChecked("#unix"));
  await page.uncheck("#unix");
  assert.equal(await page.isChecked("#utf8"), false);
  await page.setViewportSize({width: 320, height: 900});
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 320), "no sideways scrolling at 320 px");
  const brightness = async () => page.evaluate(() => {
    const [r, g, b] = getComputedStyle(document.body).backgroundColor.match(/\d+/g).map(Number);
    return r + g + b;
  });
  await page.emulateMedia({colorScheme: "dark"});
  assert.ok(await brightness() < 150, "dark after the system's setting");
  await page.emulateMedia({colorScheme: "light"});
  assert.ok(await brightness() > 600, "light after the system's setting");
});

test("a name given twice keeps the one given last, and files of no database are left out", async () => {
  await openPage();
  const header = readFileSync(join(root, "examples/SAMPLE.HDR"));
  const data = readFileSync(join(root, "examples/SAMPLE.DTA"));
  await page.setInputFiles("#database-files", asUpload([{name: "SAMPLE.HDR", bytes: new Uint8Array(3)},
    {name: "notes.txt", bytes: new Uint8Array(1)}]));
  await page.waitForSelector("#databases[data-state=listed]");
  assert.equal(await page.textContent("#database-note"), "Not a .HDR or .DTA file, left out: notes.txt.");
  await page.setInputFiles("#database-files", asUpload([{name: "SAMPLE.HDR", bytes: header}, {name: "SAMPLE.DTA", bytes: data}]));
  // The note is set as the files are taken, with the listing begun.
  await page.waitForSelector("#database-note:has-text('Given twice')");
  await page.waitForSelector("#databases[data-state=listed]");
  assert.equal(await page.textContent("#database-note"), "Given twice, the one given last is used: SAMPLE.HDR.");
  await page.click("#convert");
  await page.waitForSelector("#databases[data-state=converted]");
  assert.equal(await page.textContent("#database-summary"), "1 converted, 0 failed, 0 with warnings");
});

test("a database shows its facts and its first records in the chosen code page", async () => {
  await openPage();
  const header = new TextEncoder().encode("NAME\r\n6\r\nCITY\r\n3\r\n");
  const data = Uint8Array.from([..."M\x81llerRom\n\\back Abc\nAfterXYZ \n"].map((c) => c.charCodeAt(0)));
  await page.setInputFiles("#database-files", asUpload([{name: "KUNDEN.HDR", bytes: header}, {name: "KUNDEN.DTA", bytes: data}]));
  await page.waitForSelector("#databases[data-state=listed]");
  const facts = async () => page.locator(".database dl").innerText();
  assert.match(await facts(), /Records\s+3/);
  assert.match(await facts(), /Stops at\s+record 2, which begins with a backslash/);
  assert.deepEqual(await page.locator(".database caption + thead + tbody td").allTextContents(), ["Müller", "Rom"]);
  await page.selectOption("#database-codepage", "866");
  await page.waitForSelector(".database caption:has-text('866')");
  assert.deepEqual(await page.locator(".database caption + thead + tbody td").allTextContents(), ["MБller", "Rom"]);
});

test("databases come by a folder picked or by files dropped, text files by a drop", async () => {
  await openPage();
  await page.setInputFiles("#database-folder", join(root, "examples"));
  await page.waitForSelector("#databases[data-state=listed]");
  assert.equal(await page.textContent("#database-note"),
               "Not a .HDR or .DTA file, left out: SAMPLE.WP, make_sample_db.py, sample.txt.");
  assert.deepEqual(await page.locator("#database-list h3").allTextContents(), ["SAMPLE.HDR"]);

  await openPage();
  const sample = readFileSync(join(root, "examples/sample.txt")).toString("latin1");
  await page.evaluate(([header, data, text]) => {
    const drop = (zone, files) => {
      const transfer = new DataTransfer();
      for (const [name, bytes] of files) {
        transfer.items.add(new File([Uint8Array.from(bytes, (c) => c.charCodeAt(0))], name));
      }
      document.getElementById(zone).dispatchEvent(new DragEvent("drop", {dataTransfer: transfer, bubbles: true}));
    };
    drop("database-drop", [["SAMPLE.HDR", header], ["SAMPLE.DTA", data]]);
    drop("text-drop", [["sample.txt", text]]);
  }, [readFileSync(join(root, "examples/SAMPLE.HDR")).toString("latin1"),
      readFileSync(join(root, "examples/SAMPLE.DTA")).toString("latin1"), sample]);
  await page.waitForSelector("#databases[data-state=listed]");
  await page.click("#convert");
  await page.waitForSelector("#databases[data-state=converted]");
  assert.equal(await page.textContent("#database-summary"), "1 converted, 0 failed, 0 with warnings");
  assert.deepEqual(await page.locator("#text-list .name").allTextContents(), ["sample.txt "]);
});

test("the page works the same from a static web host", async () => {
  // A plain file server on the loopback address, for this test only.
  const server = createServer((request, response) => {
    const body = request.url === "/index.html" ? readFileSync(join(pageDir, "index.html")) : null;
    response.writeHead(body ? 200 : 404, {"Content-Type": "text/html; charset=utf-8"});
    response.end(body ?? "");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  try {
    const served = await browser.context.newPage();
    await served.goto("http://127.0.0.1:" + server.address().port + "/index.html");
    await served.waitForSelector("body[data-ready=true]");
    const files = ["SAMPLE.HDR", "SAMPLE.DTA"].map((name) => join(root, "examples", name));
    await served.setInputFiles("#database-files", files);
    await served.waitForSelector("#databases[data-state=listed]");
    await served.click("#convert");
    await served.waitForSelector("#databases[data-state=converted]");
    const [saved] = await Promise.all([served.waitForEvent("download"),
      served.click("#database-list a[download='SAMPLE.WP']")]);
    assert.ok(sameBytes(readFileSync(await saved.path()), readFileSync(join(root, "examples/expected/SAMPLE.WP"))));
    await served.close();
  } finally {
    server.close();
  }
});

test("the page asks for nothing beyond itself", () => {
  const elsewhere = requests.filter((url) => !/^(file|blob|data):/.test(url) &&
                                             !/^http:\/\/127\.0\.0\.1:\d+\/index\.html$/.test(url));
  assert.deepEqual(elsewhere, []);
});
