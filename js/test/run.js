// npm test: packs the package, installs the tarball into an empty folder as
// a user would, and runs the tests there against it (node --test).
//   VELMORA_VAD_TOOL      the velmora-vad tool to compare with (required)
//   VELMORA_VAD_ARTEFACTS where the browser test's screenshot goes
//   VELMORA_VAD_CHROMIUM  the browser (default: chromium on PATH)
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const pkgDir = join(here, '..');
const app = mkdtempSync(join(tmpdir(), 'velmora-vad-app-'));
try {
  const tarball = execFileSync('npm', ['pack', '--silent', '--pack-destination', app],
    { cwd: pkgDir, encoding: 'utf8' }).trim().split('\n').pop();
  writeFileSync(join(app, 'package.json'), '{ "name": "app", "private": true, "type": "module" }\n');
  execFileSync('npm', ['install', '--silent', '--no-audit', '--no-fund', '--offline', join(app, tarball)],
    { cwd: app, stdio: 'inherit' });
  mkdirSync(join(app, 'test'));
  const files = readdirSync(here).filter((f) => f.endsWith('.js') && f !== 'run.js');
  for (const f of files) copyFileSync(join(here, f), join(app, 'test', f));
  const tests = files.filter((f) => f.endsWith('.test.js')).map((f) => join('test', f));
  const r = spawnSync(process.execPath, ['--test', ...tests], { cwd: app, stdio: 'inherit',
    env: { VELMORA_VAD_SOURCE: pkgDir, VELMORA_VAD_ARTEFACTS: join(pkgDir, '../build/js-test'),
      ...process.env, VELMORA_VAD_PACKAGE: join(app, 'node_modules/velmora-vad') } });
  process.exitCode = r.status ?? 1;
} finally {
  rmSync(app, { recursive: true, force: true });
}
