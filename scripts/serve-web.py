#!/usr/bin/env python3
"""Serves the web page's static folder on 127.0.0.1 with the two cross-origin
isolation headers the page needs for its shared memory, and prints the URL.

    scripts/serve-web.py [--port N] [--log FILE] [--plain] [--unpacking] [--url-variable NAME] FOLDER [COMMAND ARG...]

With a COMMAND, the server runs only while the command does (with the page's
URL in ORNA_WEB_URL, or in NAME), and exits with the command's status; the
URL is not printed then.

Without --plain each response carries the two headers and Cache-Control:
no-cache (the browser keeps each file and revalidates it at each use, as
hosts that read a headers file commonly do). --plain serves as a plain
static host does: no isolation headers, and caching left to the browser (the
page's own service worker then adds the headers).

--port 0 takes any free port (so does the default 8020 when it is taken).
--log appends one line per response: the time it was sent whole (ms since
the epoch), the bytes of its body, and the path; the benchmark counts them.
"""
import argparse
import functools
import http.server
import os
import subprocess
import sys
import threading
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript', '.gz': 'application/gzip'}
    log_file = None
    plain = False
    unpacking = False

    def guess_type(self, path):
        if self.unpacking and path.endswith('.gz'):
            return 'application/octet-stream'
        return super().guess_type(path)

    def end_headers(self):
        if not self.plain:
            self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
            self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
            self.send_header('Cache-Control', 'no-cache')
        if self.unpacking and self.path.split('?')[0].endswith('.gz'):
            self.send_header('Content-Encoding', 'gzip')
        super().end_headers()

    def copyfile(self, source, outputfile):
        sent = 0
        while True:
            chunk = source.read(65536)
            if not chunk:
                break
            try:
                outputfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError):
                return  # the page went away (closed or reloaded) while fetching
            sent += len(chunk)
        if self.log_file:
            with open(self.log_file, 'a') as log:
                log.write('%.1f %d %s\n' % (time.time() * 1000, sent, self.path))

    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--port', type=int, default=8020)
    parser.add_argument('--log')
    parser.add_argument('--plain', action='store_true')
    parser.add_argument('--unpacking', action='store_true')
    parser.add_argument('--url-variable', default='ORNA_WEB_URL')
    parser.add_argument('folder')
    parser.add_argument('command', nargs=argparse.REMAINDER)
    args = parser.parse_args()
    Handler.log_file = args.log
    Handler.plain = args.plain
    Handler.unpacking = args.unpacking
    handler = functools.partial(Handler, directory=args.folder)
    try:
        server = http.server.ThreadingHTTPServer(('127.0.0.1', args.port), handler)
    except OSError:
        server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
    url = 'http://127.0.0.1:%d/' % server.server_address[1]
    if args.command:
        threading.Thread(target=server.serve_forever, daemon=True).start()
        status = subprocess.call(args.command, env={**os.environ, args.url_variable: url})
        server.shutdown()
        return status
    print(url, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    sys.exit(main())
