// A static server for the site on 127.0.0.1, with gzip for what a static host would compress, the
// validator it gives (ETag), and a switch that makes it refuse everything (the page's network
// switched off at the server too).
// `root` may be changed while it runs: a new build goes live.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const crypto = require('crypto');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json', '.wasm': 'application/wasm',
  '.png': 'image/png', '.jpg': 'image/jpeg', '.mp3': 'audio/mpeg', '.ttf': 'font/ttf', '.txt': 'text/plain'
};
const COMPRESS = new Set(['.html', '.js', '.css', '.json', '.webmanifest', '.wasm', '.ttf', '.txt']);

function serve(root) {
  const gz = new Map();
  const state = { down: false, requests: [], root: path.resolve(root) };
  const server = http.createServer((req, res) => {
    if (state.down) { req.socket.destroy(); return; }
    let p = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (p.endsWith('/')) p += 'index.html';
    const file = path.join(state.root, path.normalize(p));
    if (!file.startsWith(state.root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      state.requests.push(p + ' 404');
      res.writeHead(404); res.end(); return;
    }
    const ext = path.extname(file);
    let body = fs.readFileSync(file);
    // As a static host answers a browser that asks whether its copy is still the file's.
    const etag = '"' + crypto.createHash('sha1').update(body).digest('hex').slice(0, 16) + '"';
    const headers = { 'Content-Type': TYPES[ext] || 'application/octet-stream', 'Cache-Control': 'no-cache', ETag: etag };
    if (req.headers['if-none-match'] === etag) {
      state.requests.push(p + ' 304');
      res.writeHead(304, headers);
      res.end();
      return;
    }
    if (COMPRESS.has(ext) && /\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
      const key = file + ':' + fs.statSync(file).mtimeMs;
      if (!gz.has(key)) gz.set(key, zlib.gzipSync(body, { level: 9 }));
      body = gz.get(key);
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = body.length;
    state.requests.push(p);
    res.writeHead(200, headers);
    res.end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    state.url = 'http://127.0.0.1:' + server.address().port + '/';
    state.close = () => new Promise((r) => { server.close(r); server.closeAllConnections(); });
    resolve(state);
  }));
}
module.exports = { serve };
