#!/usr/bin/python3
"""A local SMTP server for the tests, on Debian's python3-aiosmtpd.

Listens on 127.0.0.1 on a free port and prints "PORT <n>" when ready. Every message taken is
written to the --out folder as mail<N>.eml, each attachment as mail<N>-<file name>, and last a
summary mail<N>.json (sender, recipients, headers, body text, TLS, login, attachments).

  --cert/--key        offer STARTTLS with this certificate and require it before MAIL and AUTH
  --user/--password   require this login
  --hang              accept connections and never answer
"""
import argparse
import asyncio
import email
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult

parser = argparse.ArgumentParser()
parser.add_argument("--out", required=True)
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--user")
parser.add_argument("--password")
parser.add_argument("--hang", action="store_true")
args = parser.parse_args()


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(args.out, "mail%d" % self.count)
        raw = envelope.original_content or envelope.content
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        message = email.message_from_bytes(raw, policy=email.policy.default)
        summary = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "subject": str(message["subject"]),
            "from": str(message["from"]),
            "to": str(message["to"]),
            "tls": session.ssl is not None,
            "login": session.auth_data if session.authenticated else None,
            "body": "",
            "attachments": [],
        }
        for part in message.walk():
            if part.is_multipart():
                continue
            name = part.get_filename()
            if name:
                name = os.path.basename(name)
                path = base + "-" + name
                with open(path, "wb") as f:
                    f.write(part.get_payload(decode=True))
                summary["attachments"].append({
                    "filename": name,
                    "content_type": part.get_content_type(),
                    "encoding": str(part["Content-Transfer-Encoding"]),
                    "file": path,
                })
            else:
                summary["body"] += part.get_content()
        with open(base + ".json.tmp", "w") as f:
            json.dump(summary, f)
        os.replace(base + ".json.tmp", base + ".json")
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    login = auth_data.login.decode()
    ok = login == args.user and auth_data.password.decode() == args.password
    return AuthResult(success=ok, handled=False, auth_data=login if ok else None)


async def hold(reader, writer):
    await asyncio.sleep(3600)


async def main():
    loop = asyncio.get_running_loop()
    if args.hang:
        server = await asyncio.start_server(hold, "127.0.0.1", 0)
    else:
        options = {}
        tls = bool(args.cert)
        if tls:
            context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            context.load_cert_chain(args.cert, args.key)
            options.update(tls_context=context, require_starttls=True)
        if args.user:
            options.update(authenticator=authenticator, auth_required=True, auth_require_tls=tls)
        handler = Handler()
        server = await loop.create_server(lambda: SMTP(handler, hostname="localhost", **options), "127.0.0.1", 0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    # Runs until the test ends it.
    await asyncio.Event().wait()


asyncio.run(main())
