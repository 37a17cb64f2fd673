// Debian's Chromium, headless, driven by playwright-core (from web/node_modules): nothing is
// downloaded, and the browser's own traffic (updates, sync, QUIC) is switched off.
import {mkdirSync, mkdtempSync, rmSync, writeFileSync} from "node:fs";
import {createRequire} from "node:module";
import {tmpdir} from "node:os";
import {join} from "node:path";

import {root} from "./cases.mjs";

const require = createRequire(join(root, "web/package.json"));
const {chromium} = require("playwright-core");

export const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";

export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), "dostools-chromium-"));
  // A page may start many downloads, one per click, without the browser asking after the tenth.
  mkdirSync(join(profile, "Default"));
  writeFileSync(join(profile, "Default", "Preferences"), JSON.stringify(
      {profile: {default_content_setting_values: {automatic_downloads: 1}}}));
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath, headless: true, args, acceptDownloads: true,
  });
  const close = async () => {
    await context.close();
    rmSync(profile, {recursive: true, force: true});
  };
  return {context, close};
}
