// `npm pack` gives a package that another project installs and imports by
// name: the exports map, the packed files and the module's bytes all reach it.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const webRoot = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');

test('the packed package installs and imports in another project', () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'spectrel2-package-'));
  try {
    const npm = (args, cwd) => execFileSync('npm', [...args, '--no-audit', '--no-fund', '--loglevel=error'], { cwd, encoding: 'utf8' });
    const tarball = npm(['pack', '--pack-destination', work], webRoot).trim().split('\n').pop();
    const project = path.join(work, 'project');
    fs.mkdirSync(project);
    fs.writeFileSync(path.join(project, 'package.json'), JSON.stringify({ name: 'host', version: '1.0.0', type: 'module' }));
    npm(['install', '--offline', path.join(work, tarball)], project);
    const script = `
      import fs from 'node:fs';
      import { createRequire } from 'node:module';
      import { Spectrel2 } from 'spectrel2';
      const wasm = fs.readFileSync(createRequire(import.meta.url).resolve('spectrel2/spectrel2.wasm'));
      const control = await Spectrel2.create({ wasmBinary: wasm });
      control.visType = 'fire';
      const frame = control.capture(64, 32);
      console.log(JSON.stringify({ visType: control.visType, bytes: frame.data.length, saved: control.saveSettings().length }));
      control.dispose();`;
    const out = JSON.parse(execFileSync(process.execPath, ['--input-type=module', '-e', script], { cwd: project, encoding: 'utf8' }));
    assert.equal(out.visType, 3);
    assert.equal(out.bytes, 64 * 32 * 4);
    assert.ok(out.saved > 0);
    for (const file of ['dist/index.d.ts', 'dist/view.d.ts', 'src/view.js', 'src/worklet.js']) {
      assert.ok(fs.existsSync(path.join(project, 'node_modules/spectrel2', file)), file);
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});
