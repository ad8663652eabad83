// Serves the demo page on 127.0.0.1 and prints its address:
//   npm run demo [-- --port N]   (VELMORA_VAD_DIST: the package's dist/
//   folder to serve as /dist/, by default ../dist)
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const roots = { '/demo/': here, '/dist/': process.env.VELMORA_VAD_DIST ?? join(here, '../dist') };
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.css': 'text/css', '.wav': 'audio/wav' };
const portArg = process.argv.indexOf('--port');
const port = portArg > 0 ? Number(process.argv[portArg + 1]) : Number(process.env.PORT ?? 8080);

const server = createServer(async (req, res) => {
  const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  if (path === '/') {
    res.writeHead(302, { location: '/demo/' }).end();
    return;
  }
  const prefix = Object.keys(roots).find((p) => path.startsWith(p));
  const rel = prefix && normalize(path.slice(prefix.length) || 'index.html');
  if (!prefix || rel.startsWith('..')) {
    res.writeHead(404).end('not found');
    return;
  }
  try {
    const body = await readFile(join(roots[prefix], rel));
    res.writeHead(200, { 'content-type': types[extname(rel)] ?? 'application/octet-stream' });
    res.end(body);
  } catch {
    res.writeHead(404).end('not found');
  }
});
server.listen(port, '127.0.0.1', () => {
  console.log(`velmora-vad demo: http://127.0.0.1:${server.address().port}/demo/`);
});
