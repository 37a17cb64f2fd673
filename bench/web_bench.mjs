// The browser edition's figures: dostools.mjs in Node against the same in-memory conversion run
// natively (bench/web_convert_native, from a build with -DDOSTOOLS_BENCHMARKS=ON) and against the
// native program on the files in a tmpfs (DOSTOOLS_BIN, default build/bin), the page's
// size compressed with gzip, and the time from opening the page from the file system to its first
// paint in headless Chromium, and a 200 MiB data file converted on the page while its main thread
// is asked, again and again, to answer.
//   node bench/web_bench.mjs    (BUILD_BENCH: that build, default build-bench; DOSTOOLS_PAGE:
//                                the page, default build-web/page; ROUNDS, default 9)
import {execFileSync} from "node:child_process";
import {existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {pathToFileURL} from "node:url";
import {gzipSync} from "node:zlib";

import {launch} from "../tests/web/browser.mjs";
import {nativeBin, pageDir, root} from "../tests/web/cases.mjs";

const rounds = Number(process.env.ROUNDS || 9);
const nativeConvert = join(process.env.BUILD_BENCH || join(root, "build-bench"), "bin/web_convert_native");
const dostools = await import(join(pageDir, "dostools.mjs"));
const RECORDS = 100000;

// 100 000 records of the sample's six fields (76 bytes), addresses of varying lengths.
function database() {
  const fields = [["NAME", 20], ["STREET", 22], ["CITY", 14], ["STATE", 2], ["ZIP", 5], ["PHONE", 12]];
  const header = Buffer.from(fields.map(([name, length]) => name + "\r\n" + length + "\r\n").join("") + "\x1a", "latin1");
  const data = Buffer.alloc(RECORDS * 76 + 1, 0x20);
  const words = ["Alice", "Bob", "Carol", "Müller", "Oak Street", "Elm Avenue", "Springfield", "Riverton"];
  for (let i = 0; i < RECORDS; ++i) {
    const at = i * 76;
    const values = [words[i % 4] + " " + (i % 977), (i % 1200) + " " + words[4 + (i % 2)],
      words[6 + (i % 2)], "IL", String(10000 + (i % 89999)), i % 3 ? "217-555-" + String(i % 10000).padStart(4, "0") : ""];
    let offset = at;
    fields.forEach(([, length], k) => {
      data.write(values[k].slice(0, length), offset, "latin1");
      offset += length;
    });
    data[at + 75] = 0x0a;
  }
  data[RECORDS * 76] = 0x1a;
  return [{name: "BENCH.HDR", bytes: new Uint8Array(header)}, {name: "BENCH.DTA", bytes: new Uint8Array(data)}];
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function timeModule(files, options) {
  const times = [];
  let bytes = 0;
  for (let round = 0; round <= rounds; ++round) {
    const start = performance.now();
    const result = await dostools.convert(files, options);
    const took = performance.now() - start;
    if (round > 0) times.push(took);
    bytes = result.outputs.reduce((sum, output) => sum + output.bytes.length, 0);
  }
  return {ms: median(times), bytes};
}

function timeNative(files, options) {
  const dir = mkdtempSync(join(tmpdir(), "dostools-bench-"));
  try {
    const paths = files.map((file) => {
      writeFileSync(join(dir, file.name), file.bytes);
      return join(dir, file.name);
    });
    const out = execFileSync(nativeConvert, [String(rounds), ...paths, "--",
      ...dostools.commandLine.convert(files, options)], {encoding: "utf8"});
    const [ms, bytes] = out.trim().split(" ").map(Number);
    return {ms, bytes};
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

// The native program itself, start and files included, on a tmpfs where there is one.
function timeProgram(files, options) {
  const dir = mkdtempSync(join(existsSync("/dev/shm") ? "/dev/shm" : tmpdir(), "dostools-bench-"));
  try {
    for (const file of files) writeFileSync(join(dir, file.name), file.bytes);
    const words = dostools.commandLine.convert(files, {...options, format: options.format});
    const times = [];
    for (let round = 0; round <= rounds; ++round) {
      for (const name of readdirSync(dir)) if (!files.some((file) => file.name === name)) rmSync(join(dir, name));
      const start = performance.now();
      execFileSync(join(nativeBin, "mergeloom"), ["--quiet", ...words], {cwd: dir});
      if (round > 0) times.push(performance.now() - start);
    }
    return {ms: median(times)};
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

const readyTimes = [];  // from opening the page to its taking files (the WebAssembly compiled)
async function firstPaint() {
  const browser = await launch();
  const times = [];
  try {
    for (let round = 0; round <= rounds; ++round) {
      const page = await browser.context.newPage();
      await page.goto(pathToFileURL(join(pageDir, "index.html")).href);
      const paint = await page.evaluate(() => new Promise((resolve) => {
        const found = () => performance.getEntriesByName("first-contentful-paint")[0];
        if (found()) return resolve(found().startTime);
        new PerformanceObserver(() => found() && resolve(found().startTime)).observe({type: "paint", buffered: true});
      }));
      await page.waitForSelector("body[data-ready=true]");
      const ready = await page.evaluate(() => performance.now());
      if (round > 0) times.push(paint);
      if (round > 0) readyTimes.push(ready);
      await page.close();
    }
  } finally {
    await browser.close();
  }
  return median(times);
}

// A database of 200 MiB converted on the page: how long it takes, and the longest the page's main
// thread took to answer meanwhile (it is asked again and again).
async function largeOnPage() {
  const dir = mkdtempSync(join(tmpdir(), "dostools-bench-"));
  const browser = await launch();
  try {
    const [header, {bytes: data}] = database();
    const copies = Math.ceil(200 * 1024 * 1024 / data.length);
    const big = Buffer.alloc(copies * (data.length - 1) + 1);
    for (let i = 0; i < copies; ++i) big.set(data.subarray(0, data.length - 1), i * (data.length - 1));
    big[big.length - 1] = 0x1a;
    writeFileSync(join(dir, "LARGE.HDR"), header.bytes);
    writeFileSync(join(dir, "LARGE.DTA"), big);
    const page = await browser.context.newPage();
    await page.goto(pathToFileURL(join(pageDir, "index.html")).href);
    await page.waitForSelector("body[data-ready=true]");
    await page.setInputFiles("#database-files", [join(dir, "LARGE.HDR"), join(dir, "LARGE.DTA")]);
    await page.waitForSelector("#databases[data-state=listed]", {timeout: 300000});
    const start = performance.now();
    await page.click("#convert");
    let worst = 0;
    for (let state = ""; state !== "converted";) {
      const asked = performance.now();
      state = await page.evaluate(() => document.getElementById("databases").dataset.state);
      worst = Math.max(worst, performance.now() - asked);
    }
    const summary = await page.textContent("#database-summary");
    if (summary !== "1 converted, 0 failed, 0 with warnings") throw new Error("the large database: " + summary);
    return {mib: big.length / 1024 / 1024, seconds: (performance.now() - start) / 1000, worst};
  } finally {
    await browser.close();
    rmSync(dir, {recursive: true, force: true});
  }
}

const files = database();
const rows = [];
const formats = (await dostools.formats()).map((format) => format.id);
for (const format of formats) {
  const js = await timeModule(files, {format});
  const native = timeNative(files, {format});
  if (js.bytes !== native.bytes) throw new Error(format + ": the two conversions wrote different sizes");
  rows.push(["dostools.mjs convert vs the same in-memory conversion natively, " + format.toUpperCase() +
    " (100 000 records)", js.ms.toFixed(1) + " ms", native.ms.toFixed(1) + " ms", (js.ms / native.ms).toFixed(2), "≤ 2.5"]);
  const program = timeProgram(files, {format});
  rows.push(["dostools.mjs convert vs mergeloom --batch on the files in a tmpfs, " + format.toUpperCase() +
    " (the program's start and files included)", js.ms.toFixed(1) + " ms", program.ms.toFixed(1) + " ms",
    (js.ms / program.ms).toFixed(2), ""]);
}
const page = readFileSync(join(pageDir, "index.html"));
const gzipped = gzipSync(page, {level: 9}).length;
rows.push(["the page (index.html: script, worker and WebAssembly) compressed with gzip -9",
  (gzipped / 1024).toFixed(0) + " KiB", (page.length / 1024).toFixed(0) + " KiB unpacked", "", "≤ 400 KB"]);
const paint = await firstPaint();
rows.push(["opening the page from file:// to its first contentful paint (headless Chromium)",
  paint.toFixed(0) + " ms", "", "", "≤ 300 ms"]);
rows.push(["opening the page from file:// to its taking files (the worker started, the WebAssembly compiled)",
  median(readyTimes).toFixed(0) + " ms", "", "", ""]);

const large = await largeOnPage();
rows.push(["a " + large.mib.toFixed(0) + " MiB .DTA converted to WP on the page; the longest wait for its main thread meanwhile",
  large.seconds.toFixed(1) + " s; " + large.worst.toFixed(0) + " ms", "", "", "answers throughout"]);

console.log("| Benchmark | dostools.mjs / page | native | ratio | target |");
console.log("|---|---:|---:|---:|---|");
for (const row of rows) console.log("| " + row.join(" | ") + " |");
