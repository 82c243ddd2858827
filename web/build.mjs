// Builds the interface bundle: node web/build.mjs --out DIR
// writes DIR/assets/app.js, DIR/assets/app.css and the icon set under DIR/assets/svg/.
// Files are rewritten only when their bytes change and files no longer built are removed, so the
// asset table downstream sees exactly this build and a rebuild with no change touches nothing.

import * as esbuild from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const webDir = path.dirname(fileURLToPath(import.meta.url));

function outDirFromArgs(args) {
  const at = args.indexOf('--out');
  if (at < 0 || !args[at + 1]) {
    throw new Error('usage: node web/build.mjs --out DIR');
  }
  return path.resolve(args[at + 1]);
}

async function bundle() {
  const result = await esbuild.build({
    absWorkingDir: webDir,
    entryPoints: [
      { in: 'src/main.ts', out: 'app' },
      { in: 'src/app.css', out: 'app' },
    ],
    outdir: 'out/assets',
    bundle: true,
    minify: true,
    format: 'esm',
    target: ['safari17'],
    // Licence notices go to files beside the bundle instead of into the page's code.
    legalComments: 'external',
    write: false,
    logLevel: 'warning',
  });
  const outRoot = path.join(webDir, 'out');
  return result.outputFiles.map((file) => ({
    name: path.relative(outRoot, file.path),
    bytes: Buffer.from(file.contents),
  }));
}

function iconFiles() {
  const iconsDir = path.join(webDir, 'node_modules', 'ionicons');
  const svgDir = path.join(iconsDir, 'dist', 'svg');
  const files = fs
    .readdirSync(svgDir)
    .filter((name) => name.endsWith('.svg'))
    .map((name) => ({ name: path.join('assets', 'svg', name), bytes: fs.readFileSync(path.join(svgDir, name)) }));
  files.push({ name: path.join('assets', 'svg', 'LICENSE.txt'), bytes: fs.readFileSync(path.join(iconsDir, 'LICENSE')) });
  return files;
}

function writeIfChanged(file, bytes) {
  if (fs.existsSync(file) && fs.readFileSync(file).equals(bytes)) return false;
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, bytes);
  return true;
}

function listFiles(dir) {
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((entry) => !entry.isDirectory())
    .map((entry) => path.join(entry.parentPath, entry.name));
}

async function main() {
  const outDir = outDirFromArgs(process.argv.slice(2));
  const files = [...(await bundle()), ...iconFiles()];
  let written = 0;
  for (const file of files) {
    if (writeIfChanged(path.join(outDir, file.name), file.bytes)) written++;
  }
  const wanted = new Set(files.map((file) => path.join(outDir, file.name)));
  const stale = listFiles(outDir).filter((file) => !wanted.has(file));
  for (const file of stale) fs.rmSync(file);
  console.log(`web bundle: ${files.length} files in ${outDir} (${written} written, ${stale.length} removed)`);
}

main().catch((error) => {
  console.error(error instanceof Error ? error.message : error);
  process.exit(1);
});
