// The three calls of dostools over the WebAssembly: convert (mergeloom --batch), info
// (mergeloom --info --json) and clean (text --in-place), each with the words of the program's own
// command line built from its options. Shared by the page's worker and by dostools.mjs; it uses
// nothing of a host, only the core module it is given.
"use strict";

// The formats a batch can write, with the options each may take, as the programs name them.
const DOSTOOLS_FORMATS = [
  {id: "wp", label: "WP", extension: ".WP"},
  {id: "csv", label: "CSV", extension: ".csv"},
  {id: "jsonl", label: "JSON Lines", extension: ".jsonl"},
];
const DOSTOOLS_FORMAT_OPTIONS = [
  {key: "bom", word: "--bom"},
  {key: "delimiter", word: "--delimiter", takesValue: true},
  {key: "escapeFormulas", word: "--escape-formulas"},
  {key: "strict", word: "--strict"},
  {key: "cleanEnd", word: "--clean-end"},
];

const DOSTOOLS_MERGELOOM = 0;
const DOSTOOLS_TEXT = 1;

function dostoolsBytesOfName(name) {
  return new TextEncoder().encode(name);
}

// Names in the byte order of their UTF-8, as a directory listing is sorted.
function dostoolsCompareNames(a, b) {
  const x = dostoolsBytesOfName(a);
  const y = dostoolsBytesOfName(b);
  for (let i = 0; i < x.length && i < y.length; ++i) {
    if (x[i] !== y[i]) return x[i] - y[i];
  }
  return x.length - y.length;
}

function dostoolsExtension(name) {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot).toUpperCase();
}

function dostoolsStem(name) {
  const dot = name.lastIndexOf(".");
  return (dot < 0 ? name : name.slice(0, dot)).toUpperCase();
}

// The files of a database among those given: the .HDR and .DTA files, in any case.
function dostoolsDatabaseFiles(files) {
  return files.filter((file) => [".HDR", ".DTA"].includes(dostoolsExtension(file.name)));
}

// The arguments that name the databases: every header, and each data file without a header
// beside it (which then fails with its line), in the order of a directory's listing.
function dostoolsDatabaseArguments(files) {
  const names = dostoolsDatabaseFiles(files).map((file) => file.name);
  const headers = new Set(
      names.filter((name) => dostoolsExtension(name) === ".HDR").map(dostoolsStem));
  return names
      .filter((name) => dostoolsExtension(name) === ".HDR" || !headers.has(dostoolsStem(name)))
      .sort(dostoolsCompareNames);
}

function dostoolsCheckFiles(files) {
  if (!Array.isArray(files)) throw new TypeError("files must be a list of {name, bytes}");
  const seen = new Set();
  for (const file of files) {
    if (!file || typeof file.name !== "string" || file.name === "" || file.name.includes("/") ||
        file.name === "." || file.name === ".." || file.name.includes("\0")) {
      throw new TypeError("each file needs a name without a slash");
    }
    const blob = typeof Blob === "function" && file.bytes instanceof Blob;
    if (!(file.bytes instanceof Uint8Array) && !blob) {
      throw new TypeError("the bytes of " + file.name + " must be a Uint8Array");
    }
    if (seen.has(file.name)) throw new TypeError("the file " + file.name + " is given twice");
    seen.add(file.name);
  }
}

function dostoolsCodePageWords(options) {
  return options.codepage === undefined ? [] : ["--codepage", String(options.codepage)];
}

// The command lines, as the programs take them (after the program's name).
const dostoolsCommandLine = {
  convert(files, options = {}) {
    const words = ["--batch"];
    if (options.format !== undefined) words.push("--format", String(options.format));
    words.push(...dostoolsCodePageWords(options));
    for (const option of DOSTOOLS_FORMAT_OPTIONS) {
      const value = options[option.key];
      if (value === undefined || value === false) continue;
      words.push(option.word);
      if (option.takesValue) words.push(String(value));
    }
    return words.concat(dostoolsDatabaseArguments(files));
  },
  info(files, options = {}) {
    return ["--info", "--json", ...dostoolsCodePageWords(options),
      ...dostoolsDatabaseArguments(files)];
  },
  clean(files, options = {}) {
    const words = ["--in-place"];
    if (options.unix) words.push("--unix");
    if (options.utf8) words.push("--utf8");
    words.push(...dostoolsCodePageWords(options));
    if (options.force) words.push("--force");
    const letters = String(options.letters || "").replace(/^-/, "");
    if (letters !== "") words.push("-" + letters);
    return words.concat(files.map((file) => file.name));
  },
};

// The calls over one core module (createDostoolsCore's). `read(source, offset, count)` of each
// file's bytes: a Uint8Array's own, or through `readBlob` for a Blob (the page's worker).
function dostoolsOver(core, readBlob) {
  const sources = [];
  // A file that cannot be read (a File removed since it was given) is a failed read to the
  // program, which says so in its line for the file.
  core.readInput = (id, offset, count, into) => {
    try {
      const source = sources[id];
      const bytes = source instanceof Uint8Array ? source.subarray(offset, offset + count)
                                                 : readBlob(source, offset, count);
      core.HEAPU8.set(bytes, into);
      return bytes.length;
    } catch (error) {
      return -1;
    }
  };

  function text(pointer, size) {
    return new TextDecoder().decode(core.HEAPU8.subarray(pointer, pointer + size));
  }

  function run(program, files, words) {
    core._dostools_reset();
    sources.length = 0;
    for (const file of files) {
      const name = dostoolsBytesOfName(file.name);
      const at = core._malloc(name.length + 1);
      core.HEAPU8.set(name, at);
      sources.push(file.bytes);
      const size = file.bytes.byteLength === undefined ? file.bytes.size : file.bytes.byteLength;
      core._dostools_add_input(at, name.length, sources.length - 1, size);
      core._free(at);
    }
    const encoded = words.map(dostoolsBytesOfName);
    const length = encoded.reduce((sum, word) => sum + word.length + 1, 0);
    const at = core._malloc(length);
    let offset = at;
    for (const word of encoded) {
      core.HEAPU8.set(word, offset);
      core.HEAPU8[offset + word.length] = 0;
      offset += word.length + 1;
    }
    const status = core._dostools_run(program, at, length);
    core._free(at);
    const printed = (which) => text(core._dostools_printed(which), core._dostools_printed_size(which));
    const outputs = [];
    for (let i = 0; i < core._dostools_output_count(); ++i) {
      const pointer = core._dostools_output_bytes(i);
      const name = core.UTF8ToString(core._dostools_output_name(i));
      outputs.push({name, bytes: core.HEAPU8.slice(pointer, pointer + core._dostools_output_size(i))});
    }
    const transcript = printed(2);
    const result = {
      outputs,
      report: transcript === "" ? [] : transcript.replace(/\n$/, "").split("\n"),
      status,
      stdout: printed(0),
      stderr: printed(1),
    };
    core._dostools_reset();
    sources.length = 0;
    return result;
  }

  function codePages() {
    return core.UTF8ToString(core._dostools_code_pages()).split(", ").map(Number);
  }

  // The text of each byte 0 to 255 of a code page, as a list of 256 strings.
  function codePageText(number) {
    const pointer = core._dostools_code_page_text(number);
    const bytes = core.HEAPU8.subarray(pointer, pointer + core._dostools_text_size());
    const decoder = new TextDecoder();
    const table = [];
    for (let i = 0; i < bytes.length;) {
      const length = bytes[i];
      table.push(decoder.decode(bytes.subarray(i + 1, i + 1 + length)));
      i += 1 + length;
    }
    return table;
  }

  // Whether the program takes these words (a usage error is status 2).
  function takes(words) {
    return run(DOSTOOLS_MERGELOOM, [], words.concat(["--quiet", "NONE"])).status !== 2;
  }

  // The formats this build writes, and which options each takes.
  function formats() {
    return DOSTOOLS_FORMATS.filter((format) => takes(["--batch", "--format", format.id]))
        .map((format) => ({
          ...format,
          options: DOSTOOLS_FORMAT_OPTIONS
              .filter((option) => takes(["--batch", "--format", format.id, option.word]
                  .concat(option.takesValue ? [","] : [])))
              .map((option) => option.key),
        }));
  }

  return {
    convert(files, options = {}) {
      dostoolsCheckFiles(files);
      const given = dostoolsDatabaseFiles(files);
      return run(DOSTOOLS_MERGELOOM, given, dostoolsCommandLine.convert(given, options));
    },
    info(files, options = {}) {
      dostoolsCheckFiles(files);
      const given = dostoolsDatabaseFiles(files);
      const result = run(DOSTOOLS_MERGELOOM, given, dostoolsCommandLine.info(given, options));
      result.databases = result.stdout.split("\n").filter((line) => line !== "")
          .map((line) => JSON.parse(line));
      return result;
    },
    clean(files, options = {}) {
      dostoolsCheckFiles(files);
      const result = run(DOSTOOLS_TEXT, files, dostoolsCommandLine.clean(files, options));
      const order = new Map(files.map((file, i) => [file.name, i]));
      result.outputs.sort((a, b) => order.get(a.name) - order.get(b.name));
      return result;
    },
    codePages,
    codePageText,
    formats,
  };
}
