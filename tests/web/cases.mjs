// Random databases and DOS text files for the comparisons with the native programs, and the
// runs of those programs over them. Deterministic: the same seed gives the same cases.
import {execFileSync, spawnSync} from "node:child_process";
import {mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {dirname, join, resolve} from "node:path";
import {fileURLToPath} from "node:url";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const nativeBin = process.env.DOSTOOLS_BIN || join(root, "build/bin");
export const pageDir = process.env.DOSTOOLS_PAGE || join(root, "build-web/page");

// A small fast generator (mulberry32).
export function random(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const below = (n) => Math.floor(next() * n);
  return {
    below,
    chance: (p) => next() < p,
    pick: (list) => list[below(list.length)],
  };
}

export const codePages = [437, 737, 775, 850, 852, 860, 861, 862, 863, 865, 866];

const ascii = (text) => [...text].map((c) => c.charCodeAt(0));
// Bytes a field may hold: letters, blanks, what CSV quotes or guards, high bytes, control bytes.
const valueBytes = [
  ...ascii("abcdefghijKLMNOPQRSTUVWXYZ0123456789"), ...ascii("     "), ...ascii("\",;'=+-@\\\t\r"),
  0x00, 0x01, 0x12, 0x05, 0x1a, 0x7f, 0x80, 0x81, 0x8e, 0x99, 0xa0, 0xa5, 0xb0, 0xc9, 0xe1, 0xfe, 0xff,
];

function lengthText(r, length) {
  switch (r.below(12)) {
    case 0: return length + ".4";
    case 1: return "0" + length;
    case 2: return " " + length;
    case 3: return length + "  ";
    case 4: return String(length - 0.5);  // halfway: rounds away from zero
    case 5: return (length / 10) + "E1";
    default: return String(length);
  }
}

// A header and its data file: mostly sound, sometimes broken in one of the ways files break.
export function randomDatabase(r, stem) {
  const fields = 1 + r.below(r.chance(0.1) ? 40 : 7);
  const eol = r.chance(0.95) ? "\r\n" : "\n";
  const lengths = [];
  let header = "";
  for (let i = 0; i < fields; ++i) {
    const length = 1 + r.below(r.chance(0.1) ? 300 : 24);
    lengths.push(length);
    let name = r.pick(["NAME", "CITY", "Zip", "E-MAIL", "A,B", "Q\"X", "F" + i]);
    if (r.chance(0.2)) name += String.fromCharCode(0x80 + r.below(128));
    header += name + eol + lengthText(r, length) + eol;
  }
  const headerBytes = Uint8Array.from([...header].map((c) => c.charCodeAt(0)));
  const broken = r.below(20);
  let hdr = headerBytes;
  if (broken === 0) hdr = headerBytes.subarray(0, Math.max(1, headerBytes.length - 3 - r.below(4)));
  if (r.chance(0.5)) hdr = Uint8Array.from([...hdr, 0x1a]);
  const recordLength = lengths.reduce((a, b) => a + b, 0) + 1;
  const records = r.below(r.chance(0.1) ? 400 : 30);
  const data = [];
  for (let i = 0; i < records; ++i) {
    for (const length of lengths) {
      const used = r.chance(0.2) ? 0 : r.below(length + 1);
      for (let j = 0; j < length; ++j) data.push(j < used ? r.pick(valueBytes) : 0x20);
    }
    data.push(r.chance(0.9) ? 0x0a : r.pick(valueBytes));
  }
  if (records > 2 && r.chance(0.1)) data[recordLength * r.below(records)] = 0x5c;  // a backslash stop
  if (r.chance(0.3)) data.push(0x1a);
  else if (r.chance(0.1)) for (let i = 1 + r.below(recordLength - 1); i > 0; --i) data.push(0x41);
  const hdrName = stem + (r.chance(0.8) ? ".HDR" : r.pick([".hdr", ".Hdr"]));
  const dtaName = stem + (hdrName.endsWith(".HDR") ? (r.chance(0.9) ? ".DTA" : ".dta") : ".dta");
  const files = [];
  if (!r.chance(0.05)) files.push({name: hdrName, bytes: hdr});  // else a data file alone
  if (!r.chance(0.05) || files.length === 0) files.push({name: dtaName, bytes: Uint8Array.from(data)});
  return files;
}

// Options for a conversion into one of `formats` (dostools.mjs's formats(): each with the options
// it takes), each option set at random.
export function randomConvertOptions(r, formats) {
  const format = r.pick(formats);
  const options = {format: format.id};
  if (r.chance(0.6)) options.codepage = r.pick(codePages);
  for (const key of format.options) {
    if (key === "delimiter") {
      if (r.chance(0.3)) options.delimiter = r.pick([";", "tab", ","]);
    } else if (r.chance(key === "strict" ? 0.2 : 0.3)) {
      options[key] = true;
    }
  }
  return options;
}

// A DOS text file: lines of words, blanks, tabs, quotes and high bytes, with DOS, Unix or no
// line ends, an end-of-file mark and sometimes what makes it look binary.
export function randomText(r) {
  const bytes = [];
  const lines = r.below(r.chance(0.1) ? 300 : 12);
  for (let i = 0; i < lines; ++i) {
    const parts = r.below(8);
    for (let j = 0; j < parts; ++j) {
      bytes.push(...ascii(r.pick(["  ", " ", "\t", "word", "Quote \"a  b\" ", "it's  ", "MIXED case", "x"])));
      if (r.chance(0.2)) bytes.push(0x80 + r.below(128));
    }
    bytes.push(...ascii(r.pick(["\r\n", "\r\n", "\n", "\r", "  \r\n"])));
  }
  if (r.chance(0.6)) bytes.push(0x1a);
  if (r.chance(0.08)) bytes.splice(r.below(bytes.length + 1), 0, 0);
  if (r.chance(0.05)) bytes.push(...ascii("after the mark"));
  return Uint8Array.from(bytes);
}

export function randomCleanOptions(r) {
  const options = {};
  let letters = "";
  for (const letter of "dltrusq") if (r.chance(0.25)) letters += r.chance(0.5) ? letter : letter.toUpperCase();
  if (r.chance(0.03)) letters += "f";
  if (letters !== "" || r.chance(0.7)) options.letters = letters || "t";
  if (r.chance(0.3)) options.unix = true;
  if (r.chance(0.2)) options.utf8 = true;
  if (r.chance(0.3)) options.codepage = r.pick(codePages);
  if (r.chance(0.2)) options.force = true;
  return options;
}

// Runs a native program over copies of the files in a directory of their own: its status, what
// it printed, and every file of the directory afterwards.
export function runNative(program, words, files) {
  const dir = mkdtempSync(join(tmpdir(), "dostools-web-"));
  try {
    for (const file of files) writeFileSync(join(dir, file.name), file.bytes);
    const run = spawnSync(join(nativeBin, program), words, {cwd: dir, encoding: "buffer"});
    const after = new Map();
    for (const name of readdirSync(dir)) after.set(name, new Uint8Array(readFileSync(join(dir, name))));
    return {status: run.status, stdout: run.stdout.toString("utf8"), stderr: run.stderr.toString("utf8"), files: after};
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

export function sameBytes(a, b) {
  return a.length === b.length && Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0;
}

export {execFileSync};
