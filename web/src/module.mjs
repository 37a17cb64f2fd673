// dostools.mjs: mergeloom and text in JavaScript, for Node 18 and later and for scripts, from the
// same WebAssembly as the page. Each call takes a list of {name, bytes} (bytes a Uint8Array) and
// the options of the program's command line, and returns {outputs: [{name, bytes}], report:
// [lines], status, stdout, stderr}, as the program gives them on the same files:
//   convert(files, {format: "csv", codepage: 850, bom: true, delimiter: ";",
//                   escapeFormulas: true, strict: true, cleanEnd: true})
//     as `mergeloom --batch` over the files' .HDR files (and each .DTA without one) in a
//     directory holding them;
//   info(files, {codepage}) as `mergeloom --info --json`, its objects parsed in `databases`;
//   clean(files, {letters: "rtq", unix: true, utf8: true, codepage: 850, force: true}) as
//     `text --in-place` over copies of them; `outputs` are the files converted.
// commandLine.convert/info/clean(files, options) give the words of that command line.

/* The core module (emscripten's output) and the calls over it. */
//@CORE@
//@API@

const wasmBase64 = "@WASM@";

function wasmBytes() {
  if (typeof Buffer === "function") return new Uint8Array(Buffer.from(wasmBase64, "base64"));
  const text = atob(wasmBase64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes;
}

let ready = null;
function dostools() {
  if (ready === null) {
    ready = createDostoolsCore({wasmBinary: wasmBytes()}).then((core) => dostoolsOver(core));
  }
  return ready;
}

export async function convert(files, options = {}) {
  return (await dostools()).convert(files, options);
}
export async function info(files, options = {}) {
  return (await dostools()).info(files, options);
}
export async function clean(files, options = {}) {
  return (await dostools()).clean(files, options);
}
// The formats this build writes ({id, label, extension, options}) and the code pages it knows.
export async function formats() {
  return (await dostools()).formats();
}
export async function codePages() {
  return (await dostools()).codePages();
}
export const commandLine = dostoolsCommandLine;
