// Assembles the page and dostools.mjs from the core module that emscripten built (its .js and
// .wasm), the sources in src/ and fflate's browser build:
//   node assemble.mjs --core build-web/web/dostools_core.js --fflate FFLATE.js --out build-web/page
// The page is one self-contained file: classic scripts only, the worker's source and the
// WebAssembly (as base64) inlined, so that it opens from the file system with no server and
// makes no request beyond itself.
import {readFileSync, writeFileSync, mkdirSync} from "node:fs";
import {dirname, join} from "node:path";
import {fileURLToPath} from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
for (const needed of ["core", "fflate", "out"]) {
  if (!args[needed]) throw new Error("assemble.mjs needs --" + needed);
}

const source = (name) => readFileSync(join(here, "src", name), "utf8");
const core = readFileSync(args.core, "utf8");
const wasm = readFileSync(args.core.replace(/\.js$/, ".wasm")).toString("base64");
const fflate = readFileSync(args.fflate, "utf8");
const api = source("api.js");

// Replaces each placeholder by its text as it stands (no $ patterns).
function fill(template, parts) {
  let text = template;
  for (const [mark, part] of Object.entries(parts)) {
    if (!text.includes(mark)) throw new Error("the template lacks " + mark);
    text = text.split(mark).join(part);
  }
  return text;
}

// Text inside a <script> element must not close it.
function scriptText(text) {
  if (/<\/script/i.test(text) || /<!--/.test(text)) throw new Error("a script holds </script or <!--");
  return text;
}

mkdirSync(args.out, {recursive: true});

const module = fill(source("module.mjs"), {"//@CORE@": core, "//@API@": api, "@WASM@": wasm});
writeFileSync(join(args.out, "dostools.mjs"), module);

const worker = [fflate, core, api, source("worker.js")].join("\n;\n");
const page = fill(source("index.html"), {
  "/*@CSS@*/": source("page.css"),
  "/*@PAGE@*/": scriptText(source("page.js")),
  "/*@WORKER@*/": scriptText(worker),
  "@WASM@": wasm,
});
writeFileSync(join(args.out, "index.html"), page);
