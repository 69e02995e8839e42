// An HTTP server over an async handler, listening before it is returned. An answer
// that throws ends as a 500, never as an unhandled rejection that ends the server.
import { createServer } from 'node:http';

export async function listenWithHandler(handle, port, host) {
  const server = createServer((request, response) => {
    handle(request, response).catch((error) => {
      if (!response.headersSent) response.writeHead(500, { 'content-type': 'text/plain; charset=utf-8' });
      response.end(String(error?.message ?? error));
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  return server;
}
