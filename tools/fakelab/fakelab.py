#!/usr/bin/env python3
"""A lab server for the tests and the demo: speaks DODI at /dodi2.0/controller,
the software update service at /update/request, and KORB (SOAP) at
/korb/service.

Listens on loopback only, on ports it picks itself, over plain HTTP and TLS.
Every URL may start with a prefix "/t/<name>": each prefix has its own data,
recorded requests and fault switches, so tests running side by side never see
each other's requests. The control path "<prefix>/_control/" reads the records
back ("records", GET) and sets switches ("switches", POST a JSON object).

    fakelab.py serve --dir DIR      run in the foreground
    fakelab.py start --dir DIR      run in the background, return once it listens
    fakelab.py stop --dir DIR       stop the one started in DIR

Fault switches (POST {"name": value} to "<prefix>/_control/switches"; null removes one).
Any switch may be targeted instead: {"name": {"target": {"kind": K, "every": N,
"seed": S, "times": T}, "value": V}} puts it in force for one request in every N
of kind K (see request_kind; any kind when left out), at a phase the seed picks,
at most T times; "values": [V1, V2, ...] in place of "value" gives the k-th
firing the k-th value (round robin). Setting a switch again restarts its count.
    cut_request_after N     close the connection after N bytes of the request body
    cut_reply_after N       announce the whole reply, send N bytes of its body, close
    late SECONDS            wait before answering
    trickle SECONDS         send the reply 32 bytes at a time with this pause
    malformed               answer XML that is not well-formed
    no_doctype              leave out the document type declaration (DODI replies, upload replies too)
    cut_reply_in_headers    send the status line and the first header lines of the reply, then close
                            before the headers end (every reply)
    http_error STATUS       answer this status with an HTML page
    empty_reply             answer an empty body
    handshake_scheme S      name URLs with scheme S in the handshake
    handshake_omit [NAMES]  leave "url" and/or "dtd_url" out of the handshake
    session_without_ocsid   answer a session request without its id
    payment_without_id      list payments without their ids
    dodi_price_change       raise the first price of every article list by 10 cents
    dodi_transfer_change    raise the first transfer price of every transfer list by 10 cents
    dodi_list_error [IDS]   fail the list requests of sessions for these key accounts
    tiers_from_one          price tiers that start at one piece, as many labs write them: DODI transfer
                            lists write their first discount level out (homog_min level 0 from 1),
                            and every KORB price tier at quantity 0 starts at 1
    lab_words               refuse as another lab does: DODI results with that lab's codes and its own
                            words (a wrong password 30, an unknown coupon 40, ...; see OTHER_LAB_ERRORS)
    dodi_article_extra XML  append this XML to every article list
    http_error_empty STATUS answer this status with an empty body
    huge_reply MB           stream a reply of about MB megabytes: the reply's own beginning, filler
                            elements, its end; sent without a length and never held whole
    reply_encoding E        "latin-1": the reply as Latin-1 (still declared UTF-8), with non-ASCII text;
                            "utf-16": UTF-16 (little endian, no byte order mark) without an XML declaration
    lose_reply_of [NAMES]   do the work of these DODI requests (e.g. "orderfinish") or KORB operations
                            (e.g. "finishOrder"), then close the connection without a reply: a reply
                            lost on the way. Each name fires once and leaves the list.
    silent                  read the request (recorded) and never answer, for every kind of
                            request; the connection stays open until the client hangs up or
                            the switch is cleared, then closes
    close_connections       close the connection after every reply (by default it stays open for the
                            client's next request, as HTTP/1.1 has it)
    restart                 not kept as a switch: the lab forgets every DODI and KORB session at once, as
                            a restarted lab does; a request of an old session is refused as one of an
                            unknown session. Orders, files and accounts stay (the records list them).
The switches malformed, http_error, http_error_empty, empty_reply, huge_reply and
reply_encoding (and cut_reply_after) work for every reply reader: DODI, KORB
SOAP calls, the lab log-in server and the update service; no_doctype for DODI.

The article and transfer lists of a key account K are the demo edition's own
(resources/Resources/alK.xml and tlK.xml), so that the demo's bundled lists and
the lab agree; other key accounts get data/articlelist.xml and data/transferlist.xml.
    upload_filename NAME    name this file in the upload control reply
    declaration_refused     answer 613 (payment data refused) to an order declaration
    upload_url_scheme S     name the upload URL with scheme S
    upload_refused [CODE, TEXT]  refuse every DODI upload with this result code and text: the file is
                            not kept, and the lab counts it as dealt with (the upload control names it no
                            more), as a lab does that gives up on a file it cannot use
    upload_cut_after N      close the connection after N bytes of an upload's body
    upload_pause_after N    stop reading an upload's body after N bytes while this switch is set
    upload_pause_reply      hold the reply to an upload while this switch is set
    upload_without_declaration  take uploads to any upload id, without a declaration (for benchmarks);
                            each file streams to disk and is dropped again
    upload_cut {"point": P, "after": N, "cap": C, "limit": L}  cut one upload connection (DODI or KORB):
                            P "send" closes it after N bytes of the body, but never before the file
                            part's head has named the file nor at its last byte; "wait" takes the whole
                            body (and the file, as usual) and closes without a reply; "reply" sends the
                            first N bytes of the reply (within its head, or the first half of a body)
                            and closes. No file is cut more than C times and no prefix more than L
                            times (a cut over either is skipped). Meant to be targeted at "dodi_upload"
                            or "korb_upload" with "values"; a null value cuts nothing.
                            "<prefix>/_control/upload_receipts" (GET) lists every upload's receipt
                            ("kind", "order" (order id or KORB session), "name", "bytes" of the body,
                            "complete" when the file part came whole, "stored" when the lab kept it,
                            "cut" the point or null) and the cuts made per file name ("cuts", "skipped").

DODI uploads: the lab keeps each declaration's files and sizes; every upload
control "start" names the next file it is missing, with the bytes received and
declared so far, and answers 53 once it holds them all. An upload is a
multipart form ("uplid", "uploadfile", "filename") posted to the upload URL;
the file streams to DIR/uploads/<prefix>/<order id>/ and is kept only when it
is the file asked for and has its declared size. "<prefix>/_control/orders"
(GET) lists the declared orders with their received files and finish mode,
their positions, payment, delivery type and coupon, and what the lab charges
for them by its own lists ("charged", cents, no coupon taken off).
    soap_fault TEXT         answer KORB calls with a SOAP fault (HTTP status 500)

KORB results carry errorCode and errorMessage; the operations so far are
startSession, closeSession, getOpConfiguration, getShopModel, and the account
operations login, registerUser, updateUser and requestNewPassword (accounts kept
per prefix, seeded from "accounts"), and the store searches getLocationList,
getLocationList2 and getLocationList3 (on "locations"), on the data of
data/korb.json. Switches of the shop model:
    korb_price CENTS        the first price of the first article
    korb_fee CENTS          the base fee
    korb_assortment         one article more
    korb_mail               mail delivery (shippingID 1) offered beside the free pickup, at 4.90 a class
    korb_session_message TEXT  a new session's errorMessage (a shop's message; errorCode stays 0)
The KORB upload at "<prefix>/korb/upload" takes one multipart file of a session
(parts "KORBSession", "FileName", "file"), stores it under DIR/korb-uploads and
answers an empty body, or a text when it refuses it; GET "<prefix>/_control/korb_uploads"
lists what arrived (size, CRC-32, stored path). Its switches:
    korb_upload_fail {NAME: N}  refuse that file N times with a text
    korb_upload_500         answer every upload with an empty status 500
    upload_pause_reply      hold the reply to an upload while this switch is set
The order: startOrder keeps the positions and the files they declare,
getOrderResumeInfo lists the declared files not received yet, finishOrder
answers the order number once all arrived; "<prefix>/_control/korb_orders"
(GET) lists each session's order with what the lab charges for it. Switches:
    korb_order_error        refuse startOrder
    korb_lose_file NAME     forget that file once after it arrived (the next pass lists it again)
    korb_resume_files [N]   list these names as missing instead
getPaymentStatus names the session's payment form page "<prefix>/korb/payform/TOKEN" (same
scheme and host as the request); the payment is open (22) until a GET of that page. Switches:
    korb_payment_open       keep the payment open even after the page was opened
    korb_payment_url TEXT   name this address for the payment form instead
The lab log-in server at "<prefix>/zuvant/login" (accounts in data/zuvant.json;
unknown user 17, wrong password 18) answers the lab session and its cart page;
a KORB log-in of a derived account not registered yet answers 102. Its switches:
    zuvant_omit [NAMES]     leave "session" and/or "cartinfo" out of the answer
    zuvant_cart_url TEXT    name this cart page template instead
    echo_session            replies carry the session as a careless lab's may: DODI upload replies its
                            <ocsid>, KORB upload replies its <sessionID> (a refusal), the log-in its
                            cart page with the lab session in the path

Update service: POST an "update_request" to "<prefix>/update/request"; the
reply offers signed zip archives at "<prefix>/update/archive/NAME" and a signed
manifest of the offer (<manifest signature="...">Base64 of a JSON text</manifest>:
the request's operator text as "edition", "version", "root" "Contents",
"issued", and each archive's "root", "sha256" and "size"). By default it
answers "nothing new"; its switches:
    update_offer            compare the request's MD5s with data/update/new and offer what differs:
                            Contents/Resources and Contents/bin as direct archives, the rest indirect
    update_critical         put an empty critical.txt into info.zip
    update_bad_signature    sign other bytes than the archive's
    update_no_signature     leave the "signature" attribute out
    update_wrong_size       announce one byte less than the archive holds
    update_entry KIND       add a hostile entry to the first archive: "dotdot", "absolute" or "symlink"
    update_cut N            announce a whole archive, send N bytes of it, close
    update_error CODE       answer this result code with a text
    update_archive_scheme S name the archives' addresses with scheme S
    update_version V        the manifest's version (default "1.0")
    update_manifest KIND    "none" leaves it out, "bad_signature" signs other bytes, "other_edition"
                            names another edition, "other_hashes" lists other digests of the archives
    redirect_http [STATUS]  answer any request with a redirect (307 unless STATUS, e.g. 302) to the
                            same path on the lab's plain HTTP port, after reading its body
    reply_base URL          name URLs in replies (handshake, upload URL, archives, cart page) on this
                            base (scheme, host and port) in place of the request's own

Every request is recorded (method, path, headers, body; bodies above 256 KB go
to a file, recorded with their size and SHA-256; "connection", the number of
the connection it came on). The lab writes
DIR/address.json: its URLs (also "https_expired", a certificate of the lab's CA
for localhost whose validity ended before the lab started), its CA file, the update service's public key
(PEM file) and its process id. Python 3 standard library only; the
certificates and the Ed25519 update key are made by the openssl command line
at start, and archives are signed with "openssl pkeyutl -sign -rawin".
"""
import argparse
import base64
import copy
import hashlib
import http.server
import itertools
import json
import os
import pathlib
import random
import re
import select
import signal
import ssl
import subprocess
import sys
import threading
import tempfile
import time
import xml.etree.ElementTree as ET
import zipfile
import zlib
from xml.sax.saxutils import escape, quoteattr

HERE = pathlib.Path(__file__).resolve().parent
DATA = HERE / "data"
# Bodies above this size are recorded to a file (with size and SHA-256) rather than inline.
INLINE_BODY_LIMIT = 256 * 1024
CHUNK = 64 * 1024
CONNECTION_NUMBERS = itertools.count(1)
# The switches in force for the request a server thread is answering.
REQUEST = threading.local()


# ---------------------------------------------------------------------------
# Certificates

def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_ca(folder, name, subject):
    key, pem = folder / f"{name}.key", folder / f"{name}.pem"
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", str(key), "-out", str(pem), "-days", "3", "-subj", subject,
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    return key, pem


def make_server_cert(folder, name, ca, alt_names):
    key, csr, pem, ext = (folder / f"{name}.{s}" for s in ("key", "csr", "pem", "ext"))
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", str(key), "-out", str(csr), "-subj", "/CN=" + alt_names[0].split(":", 1)[1])
    ext.write_text("subjectAltName=" + ",".join(alt_names) + "\n"
                   "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                   "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", str(csr), "-CA", str(ca[1]), "-CAkey", str(ca[0]), "-CAcreateserial",
            "-out", str(pem), "-days", "3", "-extfile", str(ext))
    return pem, key


def make_expired_cert(folder, name, ca, alt_names):
    """A certificate of the CA for these names, valid from two days to one day
    before now, signed by "openssl ca" (which alone takes dates in the past)."""
    key, csr, pem = (folder / f"{name}.{s}" for s in ("key", "csr", "pem"))
    work = folder / f"{name}-ca"
    work.mkdir(parents=True, exist_ok=True)
    (work / "index.txt").write_text("")
    (work / "serial").write_text("1000\n")
    config = folder / f"{name}-ca.cnf"
    config.write_text(f"""[ca]
default_ca = lab
[lab]
database = {work}/index.txt
new_certs_dir = {work}
serial = {work}/serial
default_md = sha256
policy = anything
unique_subject = no
x509_extensions = server
[anything]
commonName = supplied
[server]
subjectAltName = {",".join(alt_names)}
basicConstraints = CA:FALSE
keyUsage = digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
""")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", str(key), "-out", str(csr), "-subj", "/CN=" + alt_names[0].split(":", 1)[1])
    now = time.time()
    stamp = lambda seconds: time.strftime("%Y%m%d%H%M%SZ", time.gmtime(seconds))
    openssl("ca", "-batch", "-config", str(config), "-cert", str(ca[1]), "-keyfile", str(ca[0]),
            "-in", str(csr), "-out", str(pem), "-notext",
            "-startdate", stamp(now - 2 * 86400), "-enddate", stamp(now - 86400))
    return pem, key


def make_update_key(folder):
    """The update service's Ed25519 signing key and its public half."""
    key, public = folder / "update.key", folder / "update-public.pem"
    openssl("genpkey", "-algorithm", "ed25519", "-out", str(key))
    openssl("pkey", "-in", str(key), "-pubout", "-out", str(public))
    return key, public


def make_certificates(folder):
    """The lab's CA and certificate, one of another CA, and one for another host."""
    folder.mkdir(parents=True, exist_ok=True)
    ca = make_ca(folder, "ca", "/CN=Lumaro Test Lab CA")
    other_ca = make_ca(folder, "unrelated-ca", "/CN=Unrelated CA")
    return {
        "https": make_server_cert(folder, "lab", ca, ["DNS:localhost", "IP:127.0.0.1"]),
        "https_unrelated": make_server_cert(folder, "unrelated", other_ca, ["DNS:localhost", "IP:127.0.0.1"]),
        "https_otherhost": make_server_cert(folder, "otherhost", ca, ["DNS:lab.example.invalid"]),
        "https_expired": make_expired_cert(folder, "expired", ca, ["DNS:localhost", "IP:127.0.0.1"]),
        "ca": ca[1],
    }


# ---------------------------------------------------------------------------
# State per prefix

class PrefixState:
    def __init__(self, lab, name):
        self.lab = lab
        self.name = name
        self.lock = threading.Lock()
        self.records = []
        self.all_switches = {}
        self.fired = {}
        data = copy.deepcopy(lab.data)
        self.accounts = {a["email"]: a for a in data["accounts"]}
        self.stores = data["stores"]
        self.payments = data["payments"]
        self.creditcards = data["creditcards"]
        self.coupons = data["coupons"]
        self.sessions = {}
        self.counter = 0
        self.archives = {}

    def next_number(self):
        with self.lock:
            self.counter += 1
            return self.counter

    @property
    def switches(self):
        """The switches in force for the request this thread serves (targeted
        switches resolved), else every switch as set."""
        view = getattr(REQUEST, "switches", None)
        if view is not None and getattr(REQUEST, "state", None) is self:
            return view
        return self.all_switches

    @switches.setter
    def switches(self, value):
        self.all_switches = value

    def begin_request(self, kind):
        """Resolves the targeted switches for one request of this kind and
        makes them this thread's view until end_request."""
        view = {}
        with self.lock:
            for name, value in self.all_switches.items():
                target = value.get("target") if isinstance(value, dict) else None
                if not isinstance(target, dict):
                    view[name] = value
                    continue
                fired = self.fired.setdefault(name, {"seen": 0, "fired": 0, "phase": None})
                if target.get("kind") not in (None, kind):
                    continue
                fired["seen"] += 1
                every = max(1, int(target.get("every", 1)))
                if fired["phase"] is None:
                    fired["phase"] = random.Random(target.get("seed", 0)).randrange(every)
                times = target.get("times")
                if (fired["seen"] - 1) % every != fired["phase"]:
                    continue
                if times is not None and fired["fired"] >= int(times):
                    continue
                values = value.get("values")
                view[name] = values[fired["fired"] % len(values)] if values else value.get("value", True)
                fired["fired"] += 1
        REQUEST.state, REQUEST.switches = self, view

    @staticmethod
    def end_request():
        REQUEST.state = REQUEST.switches = None


class Lab:
    def __init__(self, folder):
        self.folder = folder
        self.data = json.loads((DATA / "lab.json").read_text(encoding="utf-8"))
        self.states = {}
        self.lock = threading.Lock()
        self.last_request = time.monotonic()
        self.body_count = 0

    def state(self, name):
        with self.lock:
            if name not in self.states:
                self.states[name] = PrefixState(self, name)
            return self.states[name]

    def body_file(self):
        with self.lock:
            self.body_count += 1
            folder = self.folder / "bodies"
            folder.mkdir(exist_ok=True)
            return folder / f"body-{self.body_count}.bin"


# ---------------------------------------------------------------------------
# DODI

USER_FIELDS = ["email", "pwd", "sec_question", "sec_answer", "salutation", "title", "firstname", "lastname",
               "street", "zip", "city", "city_part", "country", "iso_country", "phone", "cellularphone",
               "company_name", "state_province", "customer_card", "fax", "imei", "favorite_loc_id",
               "accept_news_letter"]
USER_INFO_FIELDS = [f for f in USER_FIELDS if f != "pwd"] + ["user_id"]

# Our own error codes.
ERRORS = {
    "unknown_request": (1, "unknown request"),
    "session": (2, "session unknown or ended"),
    "login": (10, "e-mail or password wrong"),
    "user_exists": (11, "an account with this e-mail exists"),
    "no_user": (12, "no account with this e-mail"),
    "answer": (13, "security answer wrong"),
    "no_store": (20, "no store found"),
    "coupon": (30, "coupon unknown"),
    "no_order": (40, "no order declared"),
    "list": (50, "list not available"),
    "all_received": (53, "all files received"),
    "upload_unexpected": (60, "this file was not asked for"),
    "upload_size": (61, "the file's size differs from its declaration"),
    "upload_form": (62, "upload form not readable"),
    "payment_refused": (613, "payment data refused"),
}

# The demo edition's bundled lists, served for its key accounts.
DEMO_RESOURCES = HERE.parent.parent / "resources" / "Resources"



def tagged(name, value):
    return f"<{name}>{escape(str(value))}</{name}>"


def list_file(name):
    return (DATA / name).read_text(encoding="utf-8").strip()


def key_account_list(kind, key_account, fallback):
    """The inner text of a key account's list: the demo's own when it has one."""
    demo = DEMO_RESOURCES / f"{kind}{key_account}.xml"
    if key_account and demo.is_file():
        text = demo.read_text(encoding="utf-8").strip()
        if text.startswith("<content>") and text.endswith("</content>"):
            return text[len("<content>"):-len("</content>")]
        return text
    return list_file(fallback)


def raise_first_price(text):
    return re.sub(r'price="(\d+)"', lambda m: f'price="{int(m.group(1)) + 10}"', text, count=1)


# Another lab's results for the same refusals, under "lab_words": other
# codes, some of which the demo edition's words stand for other things, and
# the lab's own words.
OTHER_LAB_ERRORS = {
    "login": (30, "Wrong password for this customer account."),
    "no_user": (31, "This e-mail address belongs to no customer account."),
    "coupon": (40, "This voucher has expired or was never issued."),
    "no_store": (41, "No branch matches your search."),
}


class DodiError(Exception):
    def __init__(self, key):
        super().__init__(key)
        self.key = key
        self.code, self.text = ERRORS[key]


def first_level_from_one(text):
    """A transfer list's text with its first discount level written out from one piece."""
    level = '<homog_min level="0">1</homog_min>'
    end = text.find("</transfers>")
    if end < 0:
        return level + text
    end += len("</transfers>")
    return text[:end] + level + text[end:]


def tiers_from_one(prices):
    """KORB price tiers with those from no piece starting at one."""
    for tier in korb_list(prices):
        if korb_int(tier.get("quantity")) == 0:
            tier["quantity"] = 1


class Dodi:
    """Answers one DODI request document of a prefix."""

    def __init__(self, state, base_url):
        self.state = state
        self.base_url = base_url

    def answer(self, body):
        root = ET.fromstring(body)
        self.root = root
        name = root.tag
        response = name[:-len("_request")] + "_response" if name.endswith("_request") else "error_response"
        handler = getattr(self, "do_" + name, None)
        code, text, content = 0, "", ""
        try:
            if handler is None:
                raise DodiError("unknown_request")
            if name not in ("dodi2_request", "session_request"):
                self.session()
            content = handler() or ""
        except DodiError as error:
            code, text = error.code, error.text
            if self.state.switches.get("lab_words") and error.key in OTHER_LAB_ERRORS:
                code, text = OTHER_LAB_ERRORS[error.key]
        return response, code, text, content

    # -- helpers
    def text(self, name):
        element = self.root.find(name)
        return "" if element is None or element.text is None else element.text

    def session(self):
        # An order declaration carries the session id in its head.
        element = self.root.find(".//ocsid")
        ocsid = "" if element is None or element.text is None else element.text
        with self.state.lock:
            if ocsid not in self.state.sessions:
                raise DodiError("session")
            return self.state.sessions[ocsid]

    def user(self):
        login = self.session().get("login")
        if login not in self.state.accounts:
            raise DodiError("login")
        return self.state.accounts[login]

    # -- session and lists
    def do_dodi2_request(self):
        switches = self.state.switches
        base = self.base_url
        if switches.get("handshake_scheme"):
            base = switches["handshake_scheme"] + "://" + base.split("://", 1)[1]
        omit = switches.get("handshake_omit", [])
        parts = []
        if "dtd_url" not in omit:
            parts.append(tagged("dtd_url", base + "/dodi2.0/dtd"))
        if "url" not in omit:
            parts.append(tagged("url", base + "/dodi2.0/controller"))
        return "".join(parts)

    def do_session_request(self):
        number = self.state.next_number()
        ocsid = f"S{number:04d}-{self.text('keyacc_id')}"
        with self.state.lock:
            self.state.sessions[ocsid] = {"keyacc": self.text("keyacc_id")}
        if self.state.switches.get("session_without_ocsid"):
            return ""
        return tagged("ocsid", ocsid)

    def do_endsession_request(self):
        with self.state.lock:
            self.state.sessions.pop(self.text("ocsid"), None)
        return ""

    def key_account_of_session(self):
        key_account = self.session().get("keyacc", "")
        if key_account in self.state.switches.get("dodi_list_error", []):
            raise DodiError("list")
        return key_account

    def do_articlelist_request(self):
        text = key_account_list("al", self.key_account_of_session(), "articlelist.xml")
        text += self.state.switches.get("dodi_article_extra", "")
        return raise_first_price(text) if self.state.switches.get("dodi_price_change") else text

    def charged(self):
        """The bill, or None when the lab's lists cannot be read or parsed."""
        try:
            return self.bill()
        except (DodiError, ET.ParseError):
            return None

    def bill(self):
        """What the lab charges for the declared order, in cents, by its own lists:
        each position's quantity at its article's price for the order's delivery
        type, input source and the position's discount level, and the transfer's
        price; no coupon taken off."""
        def content(text):
            text = text.strip()
            return ET.fromstring(text if text.startswith("<content>") else f"<content>{text}</content>")
        articles = content(self.do_articlelist_request())
        transfers = content(self.do_transferlist_request())
        head = {name: self.text(name) for name in ("delivery_type", "input_source", "transfer_id")}
        charged = 0
        for position in self.root.iter("orderposition"):
            price = next((int(p.get("price") or 0) for p in articles.iter("price")
                          if p.get("art_id") == position.get("art_id")
                          and p.get("discount_level") == position.get("discount_level", "0")
                          and p.get("delivery_type") == head["delivery_type"]
                          and p.get("input_source") == head["input_source"]), 0)
            charged += price * int(position.get("quantity") or 0)
        transfer = next((t for t in transfers.iter("transfer") if t.get("art_id") == head["transfer_id"]
                         and t.get("delivery_type") == head["delivery_type"]
                         and t.get("input_source") == head["input_source"]), None)
        return charged + (int(transfer.get("price") or 0) if transfer is not None else 0)

    def do_countrylist_request(self):
        return list_file("countrylist.xml")

    def do_transferlist_request(self):
        text = key_account_list("tl", self.key_account_of_session(), "transferlist.xml")
        if self.state.switches.get("tiers_from_one"):
            text = first_level_from_one(text)
        return raise_first_price(text) if self.state.switches.get("dodi_transfer_change") else text

    # -- account
    def user_from_request(self):
        return {field: self.text(field) for field in USER_FIELDS}

    def do_useradd_request(self):
        user = self.user_from_request()
        with self.state.lock:
            if user["email"] in self.state.accounts:
                raise DodiError("user_exists")
            user["user_id"] = str(6000 + len(self.state.accounts))
            self.state.accounts[user["email"]] = user
        return ""

    def do_userchange_request(self):
        user = self.user_from_request()
        with self.state.lock:
            old = self.state.accounts.get(user["email"])
            if old is None:
                raise DodiError("no_user")
            old.update(user)
        return ""

    def do_login_request(self):
        account = self.state.accounts.get(self.text("login"))
        if account is None or account["pwd"] != self.text("pwd"):
            raise DodiError("login")
        self.session()["login"] = account["email"]
        return ""

    def do_secquestion_request(self):
        account = self.state.accounts.get(self.text("login"))
        if account is None:
            raise DodiError("no_user")
        return tagged("question", account["sec_question"])

    def do_secanswer_request(self):
        account = self.state.accounts.get(self.text("login"))
        if account is None:
            raise DodiError("no_user")
        if account["sec_answer"] != self.text("sec_answer"):
            raise DodiError("answer")
        return ""

    def do_userinfo_request(self):
        user = self.user()
        return "".join(tagged(f, user.get(f, "")) for f in USER_INFO_FIELDS)

    # -- stores, payment, coupons
    def do_locationlist_request(self):
        by_city = self.root.find("city") is not None
        wanted = (self.text("city") if by_city else self.text("zip")).casefold()
        truncate = self.text("truncate") == "yes"
        found = []
        for store in self.state.stores:
            value = store["city" if by_city else "zip"].casefold()
            if value == wanted or (truncate and wanted and value.startswith(wanted)):
                found.append(store)
        if not found:
            raise DodiError("no_store")
        return "".join("<location>" + "".join(tagged(k, v) for k, v in store.items()) + "</location>"
                       for store in found)

    def do_paymentinfo_request(self):
        # The payment types are the session's key account's: no session, no list.
        self.session()
        without_id = self.state.switches.get("payment_without_id")
        entries = []
        for payment in self.state.payments:
            inner = "" if without_id else tagged("id", payment["id"])
            entries.append("<payment>" + inner + tagged("name", payment["name"]) + "</payment>")
        return "<paymentlist>" + "".join(entries) + "</paymentlist>"

    def do_creditcards_request(self):
        self.session()
        return "".join("<creditcard>" + tagged("brand", c["brand"]) + tagged("display_string", c["display_string"])
                       + "</creditcard>" for c in self.state.creditcards)

    def do_couponcheck_request(self):
        coupon = self.state.coupons.get(self.text("couponid"))
        if coupon is None:
            raise DodiError("coupon")
        attributes = dict(coupon["attributes"], couponid=self.text("couponid"))
        attribute_text = "".join(f' {k}="{escape(v)}"' for k, v in attributes.items())
        conditions = "".join("<condition" + "".join(f' {k}="{escape(v)}"' for k, v in c.items()) + "/>"
                             for c in coupon["conditions"])
        return f"<coupons><coupon{attribute_text}>{conditions}</coupon></coupons>"

    # -- orders and upload
    def declare(self):
        if self.state.switches.get("declaration_refused"):
            raise DodiError("payment_refused")
        number = self.state.next_number()
        # The declared files: the file parts of every order position, in order.
        parts = [p for p in self.root.iter("part") if p.get("type") == "file"]
        order = {"ord_id": f"O{number:05d}", "files": [p.get("filename", "") for p in parts],
                 "sizes": {p.get("filename", ""): int(p.get("filesize") or 0) for p in parts},
                 "ocsid": self.text("ocsid"),
                 "positions": [{"art_id": p.get("art_id"), "quantity": int(p.get("quantity") or 0)}
                               for p in self.root.iter("orderposition")],
                 "payment_id": self.text("payment_id"), "delivery_type": self.text("delivery_type"),
                 "coupon": self.text("couponid"), "charged": self.charged()}
        self.session()["order"] = order
        keep_dodi_order(self.state, order)
        return order

    def do_orderdeclaration_request(self):
        return tagged("ord_id", self.declare()["ord_id"])

    def do_cdorderdeclaration_request(self):
        order = self.declare()
        text = f"Order {order['ord_id']}\r\nFiles: {len(order['files'])}\r\n".encode("utf-8")
        encoded = base64.b64encode(text).decode("ascii")
        # Wrapped with line breaks and blanks, as mail-style encoders write it.
        wrapped = "\n ".join(encoded[i:i + 16] for i in range(0, len(encoded), 16))
        return tagged("ord_id", order["ord_id"]) + tagged("pay_no", f"P{order['ord_id'][1:]}") + \
            tagged("ordertxt", wrapped)

    def do_uploadctrl_request(self):
        return dodi_upload_control(self)

    def do_orderfinish_request(self):
        return dodi_finish_order(self)


# ---------------------------------------------------------------------------
# DODI upload

class UploadCut(Exception):
    """The client's upload body ended before its announced length."""


class UploadFormError(Exception):
    """The upload body is not the multipart form the lab reads."""


def dodi_orders(state):
    """Order id -> declared order, per prefix."""
    return state.__dict__.setdefault("dodi_orders", {})


def keep_dodi_order(state, order):
    order.update(received={}, expected=None, finished=None)
    with state.lock:
        dodi_orders(state)[order["ord_id"]] = order


def upload_id_of(order):
    return f"U{order['ord_id'][1:]}"


def dodi_upload_control(dodi):
    """The next missing file of the session's order; 53 once the lab holds them all."""
    order = dodi.session().get("order")
    if order is None:
        raise DodiError("no_order")
    switches = dodi.state.switches
    with dodi.state.lock:
        missing = [name for name in order["files"]
                   if name not in order["received"] and name not in order.setdefault("refused", [])]
        submitted = sum(file["size"] for file in order["received"].values())
    total = sum(order["sizes"].values())
    if "upload_filename" in switches:
        filename = switches["upload_filename"]
    elif missing:
        filename = missing[0]
    else:
        raise DodiError("all_received")
    order["expected"] = filename
    upload_id = upload_id_of(order)
    url = dodi.base_url + "/upload/" + upload_id
    if switches.get("upload_url_scheme"):
        url = switches["upload_url_scheme"] + "://" + url.split("://", 1)[1]
    return ("<upload>" + tagged("uplid", upload_id) + tagged("uplurl", url)
            + tagged("filename", filename) + tagged("submitted_bytes", submitted) + tagged("total_bytes", total)
            + "</upload>")


def dodi_finish_order(dodi):
    order = dodi.session().get("order")
    if order is None:
        raise DodiError("no_order")
    order["finished"] = dodi.root.get("mode") or "normal"
    return tagged("ord_id", order["ord_id"])


def wait_while(state, switch, limit=120):
    # The request's own view of the switches is fixed when it starts: a test
    # releases the request by clearing the switch as set.
    deadline = time.monotonic() + limit
    while state.switches.get(switch) is not None and state.all_switches.get(switch) is not None \
            and time.monotonic() < deadline:
        time.sleep(0.02)


class UploadStream:
    """Reads an upload body piece by piece, honouring the cut and pause switches."""

    def __init__(self, rfile, length, state):
        self.rfile, self.left, self.state = rfile, length, state
        # A bytearray, handed to the sinks through views: the body's bytes are
        # not copied again on their way to the file.
        self.count, self.buffer = 0, bytearray()
        # An "upload_cut" at "send" in force for this body, and its first bytes, which name the file.
        self.send_cut, self.head = None, b""

    def fill(self):
        if self.left <= 0:
            return False
        limit = min(CHUNK, self.left)
        cut = self.state.switches.get("upload_cut_after")
        if cut is not None:
            limit = min(limit, int(cut) - self.count)
            if limit <= 0:
                raise UploadCut()
        pause = self.state.switches.get("upload_pause_after")
        if pause is not None:
            if self.count >= int(pause):
                wait_while(self.state, "upload_pause_after")
            else:
                limit = min(limit, int(pause) - self.count)
        limit = send_cut_limit(self, limit)
        chunk = self.rfile.read(limit)
        if not chunk:
            raise UploadCut()
        self.head += chunk[:max(0, UPLOAD_HEAD - len(self.head))]
        self.count += len(chunk)
        self.left -= len(chunk)
        self.buffer += chunk
        return True

    def read_until(self, delimiter, sink):
        """Hands everything before delimiter to sink and consumes the delimiter."""
        keep = len(delimiter) - 1
        while True:
            found = self.buffer.find(delimiter)
            if found >= 0:
                self.sink_front(found, sink)
                del self.buffer[:len(delimiter)]
                return
            if len(self.buffer) > keep:
                self.sink_front(len(self.buffer) - keep, sink)
            if not self.fill():
                raise UploadFormError()

    def sink_front(self, size, sink):
        with memoryview(self.buffer) as view, view[:size] as front:
            sink(front)
        del self.buffer[:size]

    def read_exact(self, size):
        while len(self.buffer) < size:
            if not self.fill():
                raise UploadFormError()
        data = bytes(self.buffer[:size])
        del self.buffer[:size]
        return data

    def drain(self):
        self.buffer.clear()
        while self.fill():
            self.buffer.clear()


def parse_upload_form(stream, boundary, folder):
    """The form's text fields, and its file streamed to a temporary file in folder."""
    delimiter = b"--" + boundary
    stream.read_until(delimiter, lambda data: None)
    fields, stored = {}, None
    while stream.read_exact(2) == b"\r\n":
        head = bytearray()
        stream.read_until(b"\r\n\r\n", head.extend)
        head = head.decode("utf-8", "replace")
        name = re.search(r'(?:^|;)\s*name="([^"]*)"', head)
        filename = re.search(r';\s*filename="([^"]*)"', head)
        if name is None:
            raise UploadFormError()
        if filename is None:
            value = bytearray()
            stream.read_until(b"\r\n" + delimiter, value.extend)
            fields[name.group(1)] = value.decode("utf-8", "replace")
            continue
        descriptor, temporary = tempfile.mkstemp(prefix=".upload-", dir=folder)
        temporary = pathlib.Path(temporary)
        digest, size = hashlib.sha256(), 0
        with os.fdopen(descriptor, "wb") as out:
            def sink(data):
                nonlocal size
                out.write(data)
                digest.update(data)
                size += len(data)
            try:
                stream.read_until(b"\r\n" + delimiter, sink)
            except Exception:
                temporary.unlink(missing_ok=True)
                raise
        stored = {"temporary": temporary, "filename": filename.group(1), "size": size, "sha256": digest.hexdigest()}
    stream.drain()
    return fields, stored


def plain_file_name(name):
    """The name the lab stores a file under: never a path."""
    base = os.path.basename(name or "")
    return base if base not in ("", ".", "..") else "unnamed"


def receive_dodi_upload(handler, state, prefix, upload_id):
    """Streams one upload to disk and answers an upload_response document."""
    switches = state.switches
    length = int(handler.headers.get("Content-Length") or 0)
    boundary = re.search(r'boundary="?([^";]+)"?', handler.headers.get("Content-Type", ""))
    free = switches.get("upload_without_declaration")
    with state.lock:
        order = None if free else dodi_orders(state).get("O" + upload_id[1:])
    folder = state.lab.folder / "uploads" / plain_file_name(state.name or "_") / \
        (order["ord_id"] if order else "free")
    folder.mkdir(parents=True, exist_ok=True)
    record = {"method": handler.command, "path": handler.path,
              "headers": [[k, v] for k, v in handler.headers.items()], "body": None, "complete": False,
              "connection": handler.connection_number}
    stream = UploadStream(handler.rfile, length, state)
    cut = arm_upload_cut(stream)
    code, stored = 0, None
    try:
        if boundary is None:
            raise UploadFormError()
        fields, stored = parse_upload_form(stream, boundary.group(1).encode("latin-1"), folder)
        record.update(complete=True, fields=fields)
        name = fields.get("filename")
        if stored is None:
            code = "upload_form"
        elif order is None and not free:
            code = "no_order"
        elif order is not None and (name != order.get("expected") or name not in order["sizes"]):
            code = "upload_unexpected"
        elif order is not None and stored["size"] != order["sizes"][name]:
            code = "upload_size"
        elif switches.get("upload_refused"):
            code = "upload_refused"
    except UploadCut:
        handler.close_connection = True
    except UploadFormError:
        code = "upload_form"
        # The rest of the body is still unread: the next request cannot follow it.
        handler.close_connection = True
    finally:
        record["size"] = stream.count
        if stored:
            record["file"] = {k: stored[k] for k in ("filename", "size", "sha256")}
        with state.lock:
            state.records.append(record)
    if not record["complete"]:
        if stored:
            stored["temporary"].unlink(missing_ok=True)
        note_receipt(state, "dodi", order and order["ord_id"], uploaded_file_name(stream.head), stream.count,
                     False, False, "send" if stream.send_cut else None)
        return
    if code == 0 and order is not None:
        target = folder / plain_file_name(name)
        os.replace(stored["temporary"], target)
        with state.lock:
            order["received"][name] = {"size": stored["size"], "sha256": stored["sha256"], "path": str(target)}
    elif stored:
        stored["temporary"].unlink(missing_ok=True)
    cut_point = cut_after_receipt(handler, state, cut, name)
    note_receipt(state, "dodi", order and order["ord_id"], name, stream.count, stored is not None,
                 code == 0 and order is not None, cut_point)
    wait_while(state, "upload_pause_reply")
    if code == "upload_refused":
        error_code, text = switches["upload_refused"]
        if order is not None:
            with state.lock:
                order.setdefault("refused", []).append(name)
    else:
        error_code, text = ERRORS[code] if code else (0, "")
    scheme = "https" if handler.server.lab_tls else "http"
    base_url = f"{scheme}://{handler.headers.get('Host', 'localhost')}{prefix}"
    echo = tagged("ocsid", order["ocsid"]) if switches.get("echo_session") and order else ""
    handler.reply(state, 200, "text/xml; charset=utf-8",
                  dodi_document("upload_response", base_url + "/dodi2.0/dtd", error_code, text, echo,
                                with_doctype=not switches.get("no_doctype")))


# Cut upload connections ("upload_cut") and the receipts of every upload.

# How many of a body's first bytes an upload keeps to find the file's name in.
UPLOAD_HEAD = 8192
UPLOAD_FILE_NAME = re.compile(rb';\s*filename="([^"]*)"\r\n')


def uploaded_file_name(head):
    """The file name a multipart body's file part announces in head, once its line is whole."""
    match = UPLOAD_FILE_NAME.search(head)
    return match.group(1).decode("utf-8", "replace") if match else None


def arm_upload_cut(stream):
    """The "upload_cut" in force for this upload; a cut at "send" is armed on its stream."""
    cut = stream.state.switches.get("upload_cut")
    if not isinstance(cut, dict):
        return None
    if cut.get("point") == "send":
        stream.send_cut = cut
    return cut


def take_upload_cut(state, cut, name):
    """Whether the lab may cut the upload of this file: each file at most "cap"
    times, the prefix at most "limit" times; counts the cut when it may."""
    with state.lock:
        cuts = state.__dict__.setdefault("upload_cuts", {"cuts": {}, "total": 0, "skipped": 0})
        cap, limit = cut.get("cap"), cut.get("limit")
        if (cap is not None and cuts["cuts"].get(name, 0) >= int(cap)) or \
                (limit is not None and cuts["total"] >= int(limit)):
            cuts["skipped"] += 1
            return False
        cuts["cuts"][name] = cuts["cuts"].get(name, 0) + 1
        cuts["total"] += 1
        return True


def send_cut_limit(stream, limit):
    """How much of the body the stream may read next under a cut at "send":
    up to the cut point, then in small steps until the file part has named the
    file; there the cut is made (raising UploadCut) or, over its cap, dropped."""
    cut = stream.send_cut
    if cut is None or stream.left <= 0:
        return limit
    total = stream.count + stream.left
    point = max(1, min(int(cut.get("after") or 0), total - 1))
    if stream.count < point:
        return min(limit, point - stream.count)
    name = uploaded_file_name(stream.head)
    if name is None and stream.count < min(UPLOAD_HEAD, total - 1):
        return min(limit, 64, total - 1 - stream.count)
    if take_upload_cut(stream.state, cut, name):
        raise UploadCut()
    stream.send_cut = None
    return limit


def cut_after_receipt(handler, state, cut, name):
    """Arms a cut at "wait" or "reply" for the handler's reply once the file is
    known; the point armed, or None."""
    if not isinstance(cut, dict) or cut.get("point") not in ("wait", "reply"):
        return None
    if not take_upload_cut(state, cut, name):
        return None
    handler.pending_cut = cut
    return cut["point"]


def cut_reply(handler, status, content_type, payload):
    """Answers an armed cut at "wait" (nothing) or "reply" (the first bytes); False when none is armed."""
    cut = getattr(handler, "pending_cut", None)
    if cut is None:
        return False
    handler.pending_cut = None
    handler.close_connection = True
    if cut["point"] == "reply":
        head = (f"HTTP/1.1 {status} {handler.responses.get(status, ('',))[0]}\r\n"
                f"Server: {handler.version_string()}\r\nContent-Type: {content_type}\r\n"
                f"Content-Length: {len(payload)}\r\nConnection: close\r\n\r\n").encode("latin-1")
        most = len(head) + len(payload) // 2 if payload else len(head) - 1
        handler.wfile.write((head + payload)[:max(1, min(int(cut.get("after") or 0), most))])
        handler.wfile.flush()
    return True


def note_receipt(state, kind, order, name, size, complete, stored, cut):
    with state.lock:
        state.__dict__.setdefault("upload_receipts", []).append(
            {"kind": kind, "order": order, "name": name, "bytes": size, "complete": complete, "stored": stored,
             "cut": cut})


def upload_receipts_json(state):
    with state.lock:
        cuts = state.__dict__.get("upload_cuts", {"cuts": {}, "total": 0, "skipped": 0})
        return json.dumps({"receipts": state.__dict__.get("upload_receipts", []), "cuts": cuts["cuts"],
                           "skipped": cuts["skipped"]}).encode("utf-8")


def dodi_orders_json(state):
    with state.lock:
        return json.dumps({ord_id: {k: order.get(k) for k in ("files", "sizes", "received", "finished", "positions",
                                                             "payment_id", "delivery_type", "coupon", "charged")}
                           for ord_id, order in dodi_orders(state).items()}).encode("utf-8")


# ---------------------------------------------------------------------------
# Update service

UPDATE_DATA = DATA / "update"
EXECUTABLE_MODE = 0o100755
SYMLINK_MODE = 0o120777


def update_request_files(body):
    """Relative path inside the application folder -> MD5, from an update_request."""
    files = {}
    for folder in ET.fromstring(body).iter("dir"):
        base = "/".join(p for p in (folder.get("root", ""), folder.get("name", "")) if p)
        for entry in folder.iter("file"):
            files[base + "/" + entry.get("name", "")] = entry.get("md5", "")
    return files


def new_update_files():
    """Relative path -> bytes of every "new" file."""
    root = UPDATE_DATA / "new"
    return {str(p.relative_to(root)): p.read_bytes() for p in sorted(root.rglob("*")) if p.is_file()}


def zip_bytes(entries):
    """entries: (name, bytes, unix mode or None)."""
    import io
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = (mode if mode is not None else 0o100644) << 16
            archive.writestr(info, data)
    return buffer.getvalue()


def hostile_entry(kind, prefix):
    if kind == "dotdot":
        return ("../../lumaro-escaped.txt", b"escaped\n", None)
    if kind == "absolute":
        return (f"/tmp/lumaro-absolute-{prefix or 'demo'}.txt", b"escaped\n", None)
    if kind == "symlink":
        return ("Resources/escape-link", b"/etc", SYMLINK_MODE)
    return None


class UpdateService:
    """Answers one update_request of a prefix and keeps the archives it offers."""

    def __init__(self, state, base_url, key):
        self.state = state
        self.base_url = base_url
        self.key = key
        self.listed = []

    def manifest(self, body):
        """The signed manifest element of what was offered."""
        switches = self.state.switches
        kind = switches.get("update_manifest")
        if kind == "none":
            return ""
        edition = ET.fromstring(body).findtext("operator") or ""
        if kind == "other_edition":
            edition = "another_" + edition
        text = json.dumps({"edition": edition, "version": str(switches.get("update_version") or "1.0"),
                           "root": "Contents", "issued": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()),
                           "archives": self.listed}, sort_keys=True).encode("utf-8")
        signed = text + b"tampered" if kind == "bad_signature" else text
        return (f'<manifest signature="{self.sign(signed)}">' + base64.b64encode(text).decode("ascii")
                + "</manifest>")

    def sign(self, data):
        with tempfile.TemporaryDirectory() as folder:
            message, signature = pathlib.Path(folder) / "m", pathlib.Path(folder) / "s"
            message.write_bytes(data)
            openssl("pkeyutl", "-sign", "-rawin", "-inkey", str(self.key), "-in", str(message), "-out", str(signature))
            return base64.b64encode(signature.read_bytes()).decode("ascii")

    def offer(self, name, data, root="Contents"):
        switches = self.state.switches
        with self.state.lock:
            self.state.archives[name] = data
        digest = hashlib.sha256(data).hexdigest()
        if switches.get("update_manifest") == "other_hashes":
            digest = hashlib.sha256(data + b"other").hexdigest()
        self.listed.append({"root": root, "sha256": digest, "size": len(data)})
        size = len(data) - 1 if switches.get("update_wrong_size") else len(data)
        base = self.base_url
        if switches.get("update_archive_scheme"):
            base = switches["update_archive_scheme"] + "://" + base.split("://", 1)[1]
        attributes = f'name="{escape(base + "/update/archive/" + name)}" size="{size}"'
        if not switches.get("update_no_signature"):
            signed = data + b"tampered" if switches.get("update_bad_signature") else data
            attributes += f' signature="{self.sign(signed)}"'
        return attributes

    def answer(self, body):
        switches = self.state.switches
        if switches.get("update_error"):
            return f'<result code="{escape(str(switches["update_error"]))}" text="update service unavailable"/>'
        have = update_request_files(body)
        groups = {"direct": {}, "indirect": {}}
        if switches.get("update_offer"):
            for path, data in new_update_files().items():
                if have.get(path) == hashlib.md5(data).hexdigest():
                    continue
                inner = path.split("/", 1)[1]
                group = inner.split("/", 1)[0]
                kind = "direct" if group in ("Resources", "bin") else "indirect"
                mode = EXECUTABLE_MODE if group == "bin" else None
                groups[kind].setdefault(group, []).append((inner, data, mode))
        hostile = hostile_entry(switches.get("update_entry"), self.state.name)
        parts = ['<result code="0"/>']
        first = True
        for kind in ("direct", "indirect"):
            files = []
            for number, group in enumerate(sorted(groups[kind])):
                entries = groups[kind][group]
                if first and hostile:
                    entries = entries + [hostile]
                first = False
                files.append(f'<file root="Contents" {self.offer(f"{kind}-{number}.zip", zip_bytes(entries))}/>')
            if kind == "indirect":
                info = [("update.txt", (UPDATE_DATA / "update.txt").read_bytes(), None)]
                if switches.get("update_critical"):
                    info.append(("critical.txt", b"", None))
                files.append(f'<file root="info" {self.offer("info.zip", zip_bytes(info), "info")}/>')
            parts.append(f"<{kind}>" + "".join(files) + f"</{kind}>")
        parts.append(self.manifest(body))
        return "".join(parts)


def update_document(content):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<update_response>' + content + "</update_response>\n").encode("utf-8")


def dodi_document(response, dtd_base, code, text, content, with_doctype=True):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>']
    if with_doctype:
        lines.append(f'<!DOCTYPE {response} SYSTEM "{dtd_base}/{response}.dtd">')
    lines.append(f"<{response}><head>{tagged('errorcode', code)}{tagged('errortext', text)}</head>"
                 f"<content>{content}</content></{response}>")
    return ("\n".join(lines) + "\n").encode("utf-8")


ERROR_PAGE = (b"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Server error</title></head>\n"
              b"<body><h1>Server error</h1><p>The lab could not answer.<br>Please try later.</body></html>\n")


# ---------------------------------------------------------------------------
# KORB (SOAP 1.1, RPC style, SOAP encoded) at <prefix>/korb/service

KORB_PATH = "/korb/service"
KORB_NS = "urn:lumaro:fakelab:korb"
SOAP_ENV = "http://schemas.xmlsoap.org/soap/envelope/"
XSI = "http://www.w3.org/2001/XMLSchema-instance"

KORB_ERRORS = {
    "unknown_operation": (1, "unknown operation"),
    "session": (2, "session unknown or ended"),
    "cart": (21, "the cart cannot be calculated"),
    "payment_open": (22, "the payment is not completed"),
    "client": (3, "client not admitted"),
    "login": (4, "wrong user name or password"),
    "user_exists": (5, "an account with this name exists"),
    "unknown_user": (6, "no such account"),
    "no_derived_account": (102, "no account for this lab customer yet"),
    "order": (31, "the order cannot be started"),
    "no_order": (32, "no order in this session"),
    "missing_files": (33, "files of the order are missing"),
}


class KorbError(Exception):
    def __init__(self, key):
        super().__init__(key)
        self.code, self.text = KORB_ERRORS[key]


def korb_state(state):
    """The KORB part of a prefix's state, made on first use."""
    with state.lock:
        if not hasattr(state, "korb"):
            data = json.loads((DATA / "korb.json").read_text(encoding="utf-8"))
            accounts = {account["name"]: account for account in data.get("accounts", [])}
            state.korb = {"sessions": {}, "data": data, "accounts": accounts, "password_requests": []}
        return state.korb


def korb_local(tag):
    return tag.rsplit("}", 1)[-1]


def korb_fields(element):
    """A request record as a dict; nil elements become None, records nested dicts,
    repeated elements (named arrays) lists."""
    fields = {}
    for child in element:
        if child.get(f"{{{XSI}}}nil") in ("true", "1"):
            value = None
        elif len(child):
            value = korb_fields(child)
        else:
            value = child.text or ""
        key = korb_local(child.tag)
        if key in fields:
            if not isinstance(fields[key], list):
                fields[key] = [fields[key]]
            fields[key].append(value)
        else:
            fields[key] = value
    return fields


def korb_value(name, value):
    """One reply element: dicts are records, lists repeat the element, None is nil."""
    if value is None:
        return f'<{name} xsi:nil="true"/>'
    if isinstance(value, list):
        return "".join(korb_value(name, v) for v in value)
    if isinstance(value, dict):
        return f"<{name}>" + "".join(korb_value(k, v) for k, v in value.items()) + f"</{name}>"
    if isinstance(value, bool):
        return f'<{name} xsi:type="xsd:boolean">{"true" if value else "false"}</{name}>'
    if isinstance(value, int):
        return f'<{name} xsi:type="xsd:int">{value}</{name}>'
    return f'<{name} xsi:type="xsd:string">{escape(str(value))}</{name}>'


def korb_document(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<env:Envelope xmlns:env="{SOAP_ENV}" xmlns:xsi="{XSI}" '
            'xmlns:xsd="http://www.w3.org/2001/XMLSchema" '
            'xmlns:enc="http://schemas.xmlsoap.org/soap/encoding/" '
            f'xmlns:ns0="{KORB_NS}"><env:Body>{body}</env:Body></env:Envelope>\n').encode("utf-8")


def korb_fault(code, text):
    return korb_document(f"<env:Fault><faultcode>env:{code}</faultcode>"
                         f"<faultstring>{escape(text)}</faultstring></env:Fault>")


def korb_int(value):
    """A request field read as a whole number; empty and nil give 0."""
    try:
        return int(float(value))
    except (TypeError, ValueError):
        return 0


def korb_list(value):
    """A repeated field of the shop model: a lone record is a list of one."""
    if isinstance(value, dict):
        return [value]
    return value if isinstance(value, list) else []


def korb_tier_price(prices, quantity):
    """The price of the largest tier up to the quantity (the first tier below them all)."""
    tiers = sorted(korb_list(prices), key=lambda tier: tier.get("quantity", 0))
    price = tiers[0]["price"] if tiers else 0
    for tier in tiers:
        if tier.get("quantity", 0) <= quantity:
            price = tier["price"]
    return price


class Korb:
    """Answers one KORB request of a prefix."""

    def __init__(self, state, base_url=""):
        self.state = state
        self.korb = korb_state(state)
        self.base_url = base_url

    def answer(self, body):
        """(operation, result dict) for a request envelope; raises ET.ParseError or KeyError."""
        root = ET.fromstring(body)
        call = next(iter(root.find(f"{{{SOAP_ENV}}}Body")))
        operation = korb_local(call.tag)
        params = next(iter(call), None)
        record = korb_fields(params) if params is not None else {}
        handler = getattr(self, "do_" + operation, None)
        try:
            if handler is None:
                raise KorbError("unknown_operation")
            result = handler(record)
            result.setdefault("errorCode", 0)
            result.setdefault("errorMessage", None)
        except KorbError as error:
            result = {"errorCode": error.code, "errorMessage": error.text}
        return operation, result

    def session(self, record):
        session = self.korb["sessions"].get(record.get("sessionID"))
        if session is None:
            raise KorbError("session")
        return session

    def do_startSession(self, record):
        if not record.get("clientName") or not record.get("opID"):
            raise KorbError("client")
        session_id = f"KS-{self.state.next_number()}"
        self.korb["sessions"][session_id] = {"opID": record.get("opID"), "localeID": record.get("localeID")}
        result = dict(record)
        result.pop("clientID", None)
        result["sessionID"] = session_id
        result["korbVersion"] = record.get("korbVersion") or "1"
        result["errorCode"], result["errorMessage"] = 0, self.state.switches.get("korb_session_message")
        return result

    def do_closeSession(self, record):
        self.session(record)
        del self.korb["sessions"][record["sessionID"]]
        return {}

    def do_getOpConfiguration(self, record):
        self.session(record)
        return copy.deepcopy(self.korb["data"].get("opConfiguration", {}))

    # Cart totals, computed from the shop model the way the lab does.
    def do_calculateCart(self, record):
        """Answers one calculated item per "itemID" (its lines' quantities added up) and
        the totals in cents. Switches: korb_cart_error fails the call; korb_cart_stray_item
        adds an item whose itemID no cart holds."""
        self.session(record)
        if self.state.switches.get("korb_cart_error"):
            raise KorbError("cart")
        lines = [(korb_int(line.get("itemID")), korb_int(line.get("productID")), korb_int(line.get("quantity")))
                 for line in korb_list(record.get("cartItems"))]
        items, shipping, base, payment = self.bill(korb_int(record.get("inputSourceID")), korb_int(record.get("shippingID")),
                                                   korb_int(record.get("paymentID")), lines)
        if self.state.switches.get("korb_cart_stray_item"):
            items.append({"itemID": 987654321, "productID": 101, "quantity": 1, "totalPriceNet": 5000,
                          "totalPriceGross": 5000})
        products = sum(item["totalPriceNet"] for item in items)
        net = products + shipping + base
        gross = net + payment
        return {"calculatedCartItems": items, "totalBaseFeeGross": base, "totalShippingFeeGross": shipping,
                "totalPaymentFeeGross": payment, "totalOrderAmountNet": net, "totalOrderAmountGross": gross,
                "totalVatAmount": gross - round(gross / 1.19)}

    def bill(self, source, shipping_id, payment_id, lines):
        """The lab's prices and fees of lines (key, productID, quantity), those of one key
        added up: the items at their tiers, the largest shipping and base fee of their
        classes, and the payment's fee, in cents."""
        model = self.shop_model()
        grouped = {}
        for key, product_id, quantity in lines:
            entry = grouped.setdefault(key, {"productID": product_id, "quantity": 0})
            entry["quantity"] += quantity
        items, shipping, base = [], 0, 0
        for item_id, entry in grouped.items():
            article = next((a for a in model["assortment"] if a["productID"] == entry["productID"]
                            and a.get("inputSourceID", 0) == source), None)
            unit = korb_tier_price(article["prices"], entry["quantity"]) if article else 0
            total = unit * entry["quantity"]
            items.append({"itemID": item_id, "productID": entry["productID"], "quantity": entry["quantity"],
                          "totalPriceNet": total, "totalPriceGross": total})
            product_class = (article or {}).get("productClassID", 0)
            for fee in korb_list(model.get("shippingFees")):
                if fee["shippingID"] == shipping_id and fee["productClassID"] == product_class:
                    shipping = max(shipping, korb_tier_price(fee["prices"], entry["quantity"]))
            for fee in korb_list(model.get("baseFees")):
                if fee["productClassID"] == product_class:
                    base = max(base, fee["price"])
        method = next((m for m in korb_list(model.get("paymentMethods")) if m["paymentID"] == payment_id), None)
        payment = ((method or {}).get("paymentFees") or {}).get("price", 0)
        return items, shipping, base, payment

    def order_bill(self, record):
        """What the lab charges for an order it starts, in cents, by its own shop model:
        its positions, fees and payment, less its coupon's value, never below nothing."""
        lines = [(korb_int(p.get("productID")), korb_int(p.get("productID")), korb_int(p.get("quantity")))
                 for p in korb_list(record.get("positions"))]
        items, shipping, base, payment = self.bill(0, korb_int(record.get("shippingID")),
                                                   korb_int(record.get("paymentID")), lines)
        coupon = self.COUPONS.get((record.get("couponCode") or "").upper(), {}).get("value", 0)
        return max(0, sum(item["totalPriceNet"] for item in items) + shipping + base + payment - coupon)

    def do_getPaymentStatus(self, record):
        """The address of the session's payment form page on the lab (korb_payment_url names
        another); the payment counts as made once that page was opened, unless
        korb_payment_open holds it open."""
        session = self.session(record)
        token = f"P{self.state.next_number()}"
        with self.state.lock:
            if "payToken" not in session:
                session["payToken"] = token
                self.korb.setdefault("payforms", {})[token] = record["sessionID"]
            paid = session.get("paid", False)
        url = self.state.switches.get("korb_payment_url") or f"{self.base_url}{KORB_PAYFORM_PATH}{session['payToken']}"
        result = {"formBasedPaymentURL": url}
        if not paid or self.state.switches.get("korb_payment_open"):
            error = KorbError("payment_open")
            result.update({"errorCode": error.code, "errorMessage": error.text})
        return result

    # The order: startOrder keeps its positions and the files they declare,
    # getOrderResumeInfo lists the declared files not received yet, finishOrder
    # ends the order with its number.
    def do_startOrder(self, record):
        """Switch korb_order_error refuses the order."""
        session = self.session(record)
        if self.state.switches.get("korb_order_error"):
            raise KorbError("order")
        declared = {}
        for position in korb_list(record.get("positions")):
            files = korb_list(position.get("pictures"))
            if isinstance(position.get("metaInfFile"), dict):
                files.append(position["metaInfFile"])
            for file in files:
                if file.get("name"):
                    declared[file["name"]] = korb_int(file.get("filesize"))
        order_id = 8000 + self.state.next_number()
        charged = self.order_bill(record)
        with self.state.lock:
            session.update({"declared": declared, "orderID": order_id, "positions": record.get("positions"),
                            "finished": False, "lost": [], "paid": False, "charged": charged,
                            "paymentID": korb_int(record.get("paymentID")), "shippingID": korb_int(record.get("shippingID")),
                            "couponCode": record.get("couponCode"),
                            "paymentInfo": isinstance(record.get("paymentInfo"), dict)})
        return {"orderID": order_id}

    def do_getOrderResumeInfo(self, record):
        """Switches: korb_lose_file NAME forgets that file once after it arrived, so the
        next pass lists it again; korb_resume_files [NAMES] lists these names instead."""
        session = self.session(record)
        if "orderID" not in session:
            raise KorbError("no_order")
        switches = self.state.switches
        with self.state.lock:
            received = self.korb.setdefault("uploads", {}).setdefault(record["sessionID"], {})
            lost = switches.get("korb_lose_file")
            if lost and lost in received and lost not in session["lost"]:
                del received[lost]
                session["lost"].append(lost)
            names = switches.get("korb_resume_files")
            if names is None:
                names = [name for name in session["declared"] if name not in received]
        return {"files": [{"name": name, "filesize": session["declared"].get(name, 0)} for name in names]}

    def do_finishOrder(self, record):
        """Ends the order once every declared file arrived; answers its number."""
        session = self.session(record)
        if "orderID" not in session:
            raise KorbError("no_order")
        with self.state.lock:
            received = self.korb.get("uploads", {}).get(record["sessionID"], {})
            if any(name not in received for name in session["declared"]):
                raise KorbError("missing_files")
            session["finished"] = True
        return {"orderID": session["orderID"]}

    # Accounts, kept per prefix by their "name"; an e-mail may carry a display name.
    USER_FIELDS = ("name", "EMailAddress", "password", "acceptNewsletter", "sex", "firstname", "lastname",
                   "addresses")

    def find_account(self, record):
        accounts = self.korb["accounts"]
        if record.get("name") and record["name"] in accounts:
            return accounts[record["name"]]
        email = record.get("EMailAddress")
        for account in accounts.values():
            stored = account.get("EMailAddress") or ""
            if email and email in (stored, stored.rsplit("<", 1)[-1].rstrip(">")):
                return account
        return None

    def user_reply(self, account):
        reply = {key: copy.deepcopy(account.get(key)) for key in self.USER_FIELDS}
        if not reply["addresses"]:
            del reply["addresses"]
        return reply

    def user_fields(self, record):
        fields = {key: record.get(key) for key in self.USER_FIELDS if record.get(key) is not None}
        if isinstance(fields.get("addresses"), dict):
            fields["addresses"] = [fields["addresses"]]
        return fields

    def do_login(self, record):
        self.session(record)
        account = self.find_account(record)
        if account is None and zuvant_is_derived(record):
            raise KorbError("no_derived_account")
        if account is None or account.get("password") != record.get("password"):
            raise KorbError("login")
        return self.user_reply(account)

    def do_registerUser(self, record):
        self.session(record)
        if not record.get("name") and not record.get("EMailAddress"):
            raise KorbError("client")
        if self.find_account(record) is not None:
            raise KorbError("user_exists")
        account = self.user_fields(record)
        account.setdefault("name", account.get("EMailAddress"))
        self.korb["accounts"][account["name"]] = account
        return self.user_reply(account)

    def do_updateUser(self, record):
        self.session(record)
        account = self.find_account(record)
        if account is None:
            raise KorbError("unknown_user")
        # An empty password leaves the stored one.
        account.update({key: value for key, value in self.user_fields(record).items()
                        if key != "name" and not (key == "password" and value == "")})
        return self.user_reply(account)

    def do_requestNewPassword(self, record):
        self.session(record)
        if self.find_account(record) is None:
            raise KorbError("unknown_user")
        self.korb["password_requests"].append(record.get("name") or record.get("EMailAddress"))
        return {}

    # Coupons: code -> value in cents and the reduction text. An unknown code
    # is refused with an internationalized message, in the language the
    # session asked for where the lab has it (German, English), else German.
    COUPONS = {
        "SPRING5": {"value": 500, "reductionType": "ORDERVAL"},
        "FREESHIP": {"value": 390, "reductionType": "orderval, shipping"},
        "ZERO": {"value": 0, "reductionType": "orderval"},
    }
    COUPON_REFUSED = (7, "coupon unknown or expired", {"de": "Dieser Gutschein ist ungültig oder abgelaufen.",
                                                       "en": "This coupon is not valid or has expired."})

    def do_checkCoupon(self, record):
        session = self.session(record)
        coupon = self.COUPONS.get((record.get("couponCode") or "").upper())
        if coupon is None:
            code, text, international = self.COUPON_REFUSED
            language = (session.get("localeID") or "de").split("_")[0]
            return {"errorCode": code, "errorMessage": text,
                    "internationalizedErrorMessage": international.get(language, international["de"])}
        return dict(coupon)

    # Pickup stores; the prefix's request records hold every search field.
    def find_locations(self, record):
        self.session(record)
        params = record.get("additionalParams") or []
        params = [params] if isinstance(params, dict) else params
        province = next((p.get("value") for p in params if isinstance(p, dict) and p.get("name") == "province"), None)
        found = []
        for location in self.korb["data"].get("locations", []):
            if record.get("zip") and not location["zipCode"].startswith(record["zip"]):
                continue
            if record.get("city") and location["city"].lower() != record["city"].lower():
                continue
            if record.get("externalID") and location["externalID"] != record["externalID"]:
                continue
            if record.get("countryIsoCode") and location["countryIsoCode"] != record["countryIsoCode"]:
                continue
            if province and location["province"] != province:
                continue
            found.append({key: value for key, value in location.items()
                          if key not in ("province", "countryIsoCode", "externalID")})
        return {"locations": found} if found else {}

    def do_getLocationList(self, record):
        return self.find_locations(record)

    def do_getLocationList2(self, record):
        return self.find_locations(record)

    def do_getLocationList3(self, record):
        return self.find_locations(record)

    def do_getShopModel(self, record):
        self.session(record)
        return self.shop_model()

    def shop_model(self):
        """The shop model with the switches in force, as the lab serves and prices it."""
        model = copy.deepcopy(self.korb["data"]["shopModel"])
        switches = self.state.switches
        if switches.get("korb_price") is not None:
            # the first price of the first article
            model["assortment"][0]["prices"][0]["price"] = int(switches["korb_price"])
        if switches.get("korb_fee") is not None:
            model["baseFees"]["price"] = int(switches["korb_fee"])
        if switches.get("korb_mail"):
            model["shippingFees"] += [dict(fee, shippingID=1, prices={"price": 490})
                                      for fee in model["shippingFees"] if fee["shippingID"] == 2]
        if switches.get("tiers_from_one"):
            for article in model["assortment"]:
                tiers_from_one(article.get("prices"))
        if switches.get("korb_assortment"):
            # one more article, for a product the catalogue does not offer
            model["assortment"].append({"productID": 999, "priceModelID": "default", "inputSourceID": 0,
                                        "abstractName": "New product", "prices": {"price_type": "default",
                                                                                  "quantity": 0, "price": 500}})
        return model


def lose_reply(handler, state, name):
    """Closes the connection without a reply when "lose_reply_of" names this
    request, once; whether it did."""
    with state.lock:
        names = state.all_switches.get("lose_reply_of")
        if not isinstance(names, list) or name not in names:
            return False
        names.remove(name)
    handler.close_connection = True
    return True


def answer_korb(handler, state, body, base_url=""):
    switches = state.switches
    if handler.bad_status(state):
        return
    if switches.get("soap_fault"):
        handler.reply(state, 500, "text/xml; charset=utf-8", korb_fault("Server", str(switches["soap_fault"])))
        return
    try:
        operation, result = Korb(state, base_url).answer(body)
    except (ET.ParseError, StopIteration, TypeError):
        handler.reply(state, 500, "text/xml; charset=utf-8", korb_fault("Client", "request not readable"))
        return
    if lose_reply(handler, state, operation):
        return
    document = korb_document(f"<ns0:{operation}Response>{korb_value('result', result)}</ns0:{operation}Response>")
    handler.reply_document(state, document)


# ---------------------------------------------------------------------------
# KORB upload: one multipart POST per order file at <prefix>/korb/upload

KORB_UPLOAD_PATH = "/korb/upload"


def korb_multipart(content_type, body):
    """The parts of an upload body as {name: (filename or None, bytes)}; the file
    part runs to the closing delimiter. Raises ValueError when it is malformed."""
    match = re.search(r'boundary="?([^";]+)"?', content_type or "")
    if not match:
        raise ValueError("no boundary")
    delimiter = b"--" + match.group(1).encode("latin-1")
    closing = b"\r\n" + delimiter + b"--\r\n"
    if not body.startswith(delimiter + b"\r\n") or not body.endswith(closing):
        raise ValueError("no opening or closing delimiter")
    end, position, parts = len(body) - len(closing), len(delimiter) + 2, {}
    while True:
        head_end = body.index(b"\r\n\r\n", position)
        head = body[position:head_end].decode("utf-8")
        name = re.search(r'; name="([^"]*)"', head)
        if name is None:
            raise ValueError("part without a name")
        filename = re.search(r'; filename="([^"]*)"', head)
        if filename is not None:
            parts[name.group(1)] = (filename.group(1), body[head_end + 4:end])
            return parts
        following = body.index(b"\r\n" + delimiter + b"\r\n", head_end)
        parts[name.group(1)] = (None, body[head_end + 4:following])
        position = following + len(delimiter) + 4


def korb_upload_refusal(state, session_id, name, files):
    """Why the lab refuses this upload, or None. Counts down the "korb_upload_fail"
    switch ({"file name": times}) as it answers with it."""
    if session_id not in korb_state(state)["sessions"]:
        return "session unknown or ended"
    if not name or name.startswith("/") or ".." in name.split("/") or "file" not in files:
        return "file name refused"
    if files["file"][0] != name:
        return "file name and part name differ"
    with state.lock:
        failing = state.switches.get("korb_upload_fail") or {}
        if failing.get(name, 0) > 0:
            failing[name] -= 1
            return f"upload of {name} failed"
    return None


def korb_store_upload(state, session_id, name, data):
    """Writes the received file under the lab's folder and notes its size and CRC-32;
    a file the order declared must come with the declared size."""
    folder = state.lab.folder / "korb-uploads" / (state.name or "_") / session_id
    target = folder / name
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(data)
    korb = korb_state(state)
    with state.lock:
        declared = korb["sessions"][session_id].get("declared", {})
        received = {"size": len(data), "crc": f"{zlib.crc32(data) & 0xFFFFFFFF:08X}", "path": str(target)}
        korb.setdefault("uploads", {}).setdefault(session_id, {})[name] = received
    if name in declared and int(declared[name]) != len(data):
        return f"size of {name} is {len(data)}, the order declared {declared[name]}"
    return None


def answer_korb_upload(handler, state, body):
    """An empty body for a file taken; a text for a refusal (the client's error 666)."""
    if state.switches.get("korb_upload_500"):
        handler.reply(state, 500, "text/plain", b"")
        return
    try:
        parts = korb_multipart(handler.headers.get("Content-Type"), body)
        session_id = parts.get("KORBSession", (None, b""))[1].decode("utf-8")
        name = parts.get("FileName", (None, b""))[1].decode("utf-8")
    except (ValueError, UnicodeDecodeError):
        handler.reply(state, 200, "text/plain", b"upload not readable")
        return
    refusal = korb_upload_refusal(state, session_id, name, parts)
    stored = refusal is None
    if refusal is None:
        refusal = korb_store_upload(state, session_id, name, parts["file"][1])
    cut = cut_after_receipt(handler, state, state.switches.get("upload_cut"), name)
    note_receipt(state, "korb", session_id, name, len(body), "file" in parts, stored, cut)
    wait_while(state, "upload_pause_reply")
    if state.switches.get("echo_session"):
        refusal = (f"<uploadResponse><sessionID>{escape(session_id)}</sessionID>"
                   f"<message>{escape(refusal or 'taken')}</message></uploadResponse>")
    handler.reply(state, 200, "text/plain", refusal.encode("utf-8") if refusal else b"")


# The payment form page that getPaymentStatus names: opening it pays the session's order.
KORB_PAYFORM_PATH = "/korb/payform/"


def answer_korb_payform(handler, state, token):
    korb = korb_state(state)
    with state.lock:
        session = korb["sessions"].get(korb.get("payforms", {}).get(token))
        if session is not None:
            session["paid"] = True
    if session is None:
        handler.reply(state, 404, "text/html", ERROR_PAGE)
        return
    handler.reply(state, 200, "text/html; charset=utf-8",
                  b"<html><head><title>Payment</title></head><body><p>Thank you, the payment is made.</p></body></html>\n")


def receive_korb_upload(handler, state):
    """Reads a KORB upload under an "upload_cut" (a cut at "send" closes the
    connection part way) and records it as read_body does; answers the rest
    with answer_korb_upload."""
    length = int(handler.headers.get("Content-Length") or 0)
    stream = UploadStream(handler.rfile, length, state)
    arm_upload_cut(stream)
    body, complete = bytearray(), True
    try:
        while stream.fill():
            body += stream.buffer
            stream.buffer.clear()
    except UploadCut:
        complete = False
    record = {"method": handler.command, "path": handler.path,
              "headers": [[k, v] for k, v in handler.headers.items()], "size": len(body),
              "sha256": hashlib.sha256(body).hexdigest(), "complete": complete, "connection": handler.connection_number,
              "body": bytes(body).decode("utf-8", "replace") if len(body) <= INLINE_BODY_LIMIT else None}
    if record["body"] is None:
        path = state.lab.body_file()
        path.write_bytes(body)
        record["body_file"] = str(path)
    with state.lock:
        state.records.append(record)
    if complete:
        answer_korb_upload(handler, state, bytes(body))
        return
    handler.close_connection = True
    session = re.search(rb'name="KORBSession"\r\n(?:[^\r\n]+\r\n)*\r\n([^\r\n]*)\r\n', stream.head)
    note_receipt(state, "korb", session and session.group(1).decode("utf-8", "replace"),
                 uploaded_file_name(stream.head), len(body), False, False, "send" if stream.send_cut else None)


def restart(state):
    """Every session of the prefix forgotten, as a restarted lab has them; the
    KORB orders stay listed."""
    korb = korb_state(state)
    with state.lock:
        state.sessions.clear()
        korb.setdefault("sessions_before_restart", {}).update(korb["sessions"])
        korb["sessions"].clear()


def korb_orders_json(state):
    """Control "korb_orders": session id -> its order's number, positions (product and
    quantity), payment, shipping, coupon, whether payment details came (none of them
    shown), what the lab charges in cents, and whether it finished."""
    korb = korb_state(state)
    with state.lock:
        orders = {}
        sessions = {**korb.get("sessions_before_restart", {}), **korb["sessions"]}
        for session_id, session in sessions.items():
            if "orderID" not in session:
                continue
            orders[session_id] = {
                "orderID": session["orderID"],
                "positions": [{"productID": korb_int(p.get("productID")), "quantity": korb_int(p.get("quantity"))}
                              for p in korb_list(session.get("positions"))],
                **{key: session.get(key) for key in ("paymentID", "shippingID", "couponCode", "paymentInfo", "charged",
                                                     "finished")}}
        return json.dumps(orders).encode("utf-8")


def korb_uploads_json(state):
    """Control "korb_uploads": session id -> file name -> size, CRC and stored path."""
    korb = korb_state(state)
    with state.lock:
        return json.dumps(korb.get("uploads", {})).encode("utf-8")


# ---------------------------------------------------------------------------
# The log-in server of a lab with accounts of its own, at <prefix>/zuvant/login:
# a "login_request" answered by a "login_response" with the lab session and
# the address of the lab's cart page. Accounts in data/zuvant.json; a KORB
# account whose e-mail ends in its "derivedEmailSuffix" is a derived one.

ZUVANT_LOGIN_PATH = "/zuvant/login"
ZUVANT_DATA = json.loads((DATA / "zuvant.json").read_text(encoding="utf-8"))
ZUVANT_ERRORS = {"unknown_user": (17, "unknown user"), "password": (18, "wrong password"),
                 "request": (30, "request not readable")}


def zuvant_is_derived(record):
    return (record.get("EMailAddress") or "").endswith(ZUVANT_DATA["derivedEmailSuffix"])


def zuvant_answer(state, body, base_url):
    """The login_response document for a login_request."""
    switches = state.switches
    try:
        root = ET.fromstring(body)
        user = root.find("user")
        if root.tag != "login_request" or user is None or root.get("protocol_version") != "1":
            raise ValueError("not a log-in request")
    except (ET.ParseError, ValueError):
        code, text = ZUVANT_ERRORS["request"]
        return f'<login_response><error code="{code}" message="{escape(text)}"/></login_response>'
    accounts = {account["name"]: account for account in ZUVANT_DATA["accounts"]}
    account = accounts.get(user.get("name"))
    error = None
    if account is None:
        error = ZUVANT_ERRORS["unknown_user"]
    elif account["password"] != user.get("password"):
        error = ZUVANT_ERRORS["password"]
    if error is not None:
        return f'<login_response><error code="{error[0]}" message="{escape(error[1])}"/></login_response>'
    omit = switches.get("zuvant_omit") or []
    session = f"ZS-{state.next_number()}"
    url = switches.get("zuvant_cart_url") or ZUVANT_DATA["cartURL"].replace("{base}", base_url)
    if switches.get("echo_session"):
        url = f"{base_url}/zuvant/cart/{session}"
    parts = ['<error code="0" message=""/>']
    if "cartinfo" not in omit:
        parts.append(f'<cartinfo url={quoteattr(url)}/>')
    if "session" not in omit:
        parts.append(f'<session id="{session}"/>')
    return "<login_response>" + "".join(parts) + "</login_response>"


def answer_zuvant_login(handler, state, body, base_url):
    if handler.bad_status(state):
        return
    document = '<?xml version="1.0" encoding="UTF-8"?>\n' + zuvant_answer(state, body, base_url)
    handler.reply_document(state, document.encode("utf-8"))


# ---------------------------------------------------------------------------
# HTTP

def request_kind(rest):
    """The kind of request a targeted switch counts: "dodi", "dodi_upload",
    "korb", "korb_upload", "zuvant", "update", "archive" or "other"."""
    if rest == "/dodi2.0/controller":
        return "dodi"
    if rest.startswith("/upload/"):
        return "dodi_upload"
    if rest == KORB_PATH:
        return "korb"
    if rest == KORB_UPLOAD_PATH:
        return "korb_upload"
    if rest == ZUVANT_LOGIN_PATH:
        return "zuvant"
    if rest == "/update/request":
        return "update"
    if rest.startswith("/update/archive/"):
        return "archive"
    return "other"


def redirect_to_http(handler, state):
    """Reads the request, then sends the client to the same path on the plain HTTP port."""
    _, complete = handler.read_body(state)
    handler.close_connection = True
    if not complete:
        return
    status = state.switches.get("redirect_http")
    status = int(status) if not isinstance(status, bool) and str(status).isdigit() else 307
    handler.send_response(status)
    handler.send_header("Location", state.lab.http_url + handler.path)
    handler.send_header("Content-Length", "0")
    handler.send_header("Connection", "close")
    handler.end_headers()


def malformed_document(document):
    """The document with its root's end tag misspelt, so it is not well-formed."""
    split = document.rfind(b"</")
    return document[:split] + b"</broken" + document[split + 2:] if split >= 0 else document + b"<"


def reencoded_document(document, encoding):
    """The UTF-8 document as Latin-1 (declaration kept, so it lies; a comment
    with non-ASCII text is added when the document has none) or as UTF-16 LE
    without byte order mark and without its declaration."""
    text = document.decode("utf-8")
    declaration, newline, rest = text.partition("\n")
    if not declaration.startswith("<?xml"):
        declaration, newline, rest = "", "", text
    if encoding == "utf-16":
        return rest.encode("utf-16-le")
    if text.isascii():
        rest = "<!-- Fotolabor Müller -->" + rest
    return (declaration + newline + rest).encode("latin-1", "replace")


def hold_silently(handler, state, limit=600):
    """The "silent" switch: the request is read and recorded, then nothing is
    sent back. Only this request's thread waits, polling for the client's
    hang-up (the socket turns readable at its end) and for the switch being
    cleared, so the lab's other requests and its stop go on."""
    handler.read_body(state)
    handler.close_connection = True
    connection = handler.connection
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        with state.lock:
            if state.all_switches.get("silent") is None:
                return
        try:
            readable, _, _ = select.select([connection], [], [], 0.1)
            if readable and not connection.recv(1):
                return
        except (OSError, ValueError):
            return


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeLab/1.0"
    # A reply's headers and body go out in two writes: without this the body
    # waits for the client's acknowledgement of the headers.
    disable_nagle_algorithm = True

    def setup(self):
        # Requests name their connection in the records: a client that keeps
        # its connection sends several requests over one.
        self.connection_number = next(CONNECTION_NUMBERS)
        if isinstance(self.request, ssl.SSLSocket):
            self.request.settimeout(30)
            self.request.do_handshake()
        super().setup()

    def log_message(self, fmt, *args):
        if self.server.lab_verbose:
            super().log_message(fmt, *args)

    def do_GET(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    def split_prefix(self):
        path = self.path.split("?", 1)[0]
        if path.startswith("/t/"):
            name, _, rest = path[3:].partition("/")
            return name, "/t/" + name, "/" + rest
        return "", "", path

    def dispatch(self):
        lab = self.server.lab
        lab.last_request = time.monotonic()
        name, prefix, rest = self.split_prefix()
        state = lab.state(name)
        if rest.startswith("/_control/"):
            self.control(state, rest[len("/_control/"):])
            return
        state.begin_request(request_kind(rest))
        try:
            self.answer_request(state, prefix, rest)
        finally:
            state.end_request()

    def answer_request(self, state, prefix, rest):
        if state.switches.get("redirect_http") and self.server.lab_tls:
            redirect_to_http(self, state)
            return
        if state.switches.get("silent"):
            hold_silently(self, state)
            return
        if rest.startswith("/upload/") and self.command == "POST":
            receive_dodi_upload(self, state, prefix, rest[len("/upload/"):])
            return
        if rest == KORB_UPLOAD_PATH and self.command == "POST" and state.switches.get("upload_cut"):
            receive_korb_upload(self, state)
            return
        body, complete = self.read_body(state)
        if not complete:
            self.close_connection = True
            return
        scheme = "https" if self.server.lab_tls else "http"
        base_url = f"{scheme}://{self.headers.get('Host', 'localhost')}{prefix}"
        if state.switches.get("reply_base"):
            base_url = state.switches["reply_base"] + prefix
        if rest == "/dodi2.0/controller" and self.command == "POST":
            self.answer_dodi(state, body, base_url)
        elif rest == "/update/request" and self.command == "POST":
            self.answer_update(state, body, base_url)
        elif rest.startswith("/update/archive/") and self.command == "GET":
            self.send_archive(state, rest[len("/update/archive/"):])
        elif rest == KORB_PATH and self.command == "POST":
            answer_korb(self, state, body, base_url)
        elif rest.startswith(KORB_PAYFORM_PATH) and self.command == "GET":
            answer_korb_payform(self, state, rest[len(KORB_PAYFORM_PATH):])
        elif rest == KORB_UPLOAD_PATH and self.command == "POST":
            answer_korb_upload(self, state, body)
        elif rest == ZUVANT_LOGIN_PATH and self.command == "POST":
            answer_zuvant_login(self, state, body, base_url)
        elif rest == "/echo" or rest.startswith("/upload/"):
            self.reply(state, 200, "text/plain", b"OK\n")
        else:
            self.reply(state, 404, "text/html", ERROR_PAGE)

    def read_body(self, state):
        """Reads and records the request body; (body, whether it came whole)."""
        length = int(self.headers.get("Content-Length") or 0)
        cut = state.switches.get("cut_request_after")
        digest, size, parts, complete = hashlib.sha256(), 0, [], True
        while size < length:
            limit = min(CHUNK, length - size)
            if cut is not None:
                limit = min(limit, cut - size)
            if limit <= 0:
                complete = False
                break
            chunk = self.rfile.read(limit)
            if not chunk:
                complete = False
                break
            digest.update(chunk)
            parts.append(chunk)
            size += len(chunk)
        body = b"".join(parts)
        record = {"method": self.command, "path": self.path, "headers": [[k, v] for k, v in self.headers.items()],
                  "size": size, "sha256": digest.hexdigest(), "complete": complete,
                  "connection": self.connection_number}
        if size > INLINE_BODY_LIMIT:
            path = state.lab.body_file()
            path.write_bytes(body)
            record["body_file"] = str(path)
            body_text = None
        else:
            body_text = body.decode("utf-8", "replace")
        record["body"] = body_text
        with state.lock:
            state.records.append(record)
        return body, complete

    def answer_dodi(self, state, body, base_url):
        switches = state.switches
        if self.bad_status(state):
            return
        try:
            response, code, text, content = Dodi(state, base_url).answer(body)
        except ET.ParseError:
            response, code, text, content = "error_response", 3, "request not readable", ""
        if lose_reply(self, state, response[:-len("_response")]):
            return
        document = dodi_document(response, base_url + "/dodi2.0/dtd", code, text, content,
                                 with_doctype=not switches.get("no_doctype"))
        if switches.get("malformed"):
            document = document.replace(b"</head>", b"</hed>")
        self.reply_document(state, document, malform=False)

    def answer_update(self, state, body, base_url):
        if self.bad_status(state):
            return
        try:
            content = UpdateService(state, base_url, self.server.lab.update_key).answer(body)
        except ET.ParseError:
            content = '<result code="3" text="request not readable"/>'
        self.reply_document(state, update_document(content))

    def send_archive(self, state, name):
        with state.lock:
            data = state.archives.get(name)
        if data is None:
            self.reply(state, 404, "text/html", ERROR_PAGE)
            return
        cut = state.switches.get("update_cut")
        if cut is None:
            self.reply(state, 200, "application/zip", data)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/zip")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        self.wfile.write(data[:int(cut)])
        self.wfile.flush()

    def bad_status(self, state):
        """Answers an error status or an empty body when a switch asks for one; whether it did."""
        switches = state.switches
        if switches.get("http_error"):
            self.reply(state, int(switches["http_error"]), "text/html; charset=utf-8", ERROR_PAGE)
        elif switches.get("http_error_empty"):
            self.reply(state, int(switches["http_error_empty"]), "text/html", b"")
        elif switches.get("empty_reply"):
            self.reply(state, 200, "text/xml", b"")
        else:
            return False
        return True

    def reply_document(self, state, document, malform=True):
        """Answers a reader's XML document with status 200, spoilt as the
        switches malformed, reply_encoding and huge_reply ask."""
        switches = state.switches
        if malform and switches.get("malformed"):
            document = malformed_document(document)
        if switches.get("reply_encoding"):
            document = reencoded_document(document, switches["reply_encoding"])
        if switches.get("huge_reply"):
            self.stream_huge_reply(document, float(switches["huge_reply"]))
            return
        self.reply(state, 200, "text/xml; charset=utf-8", document)

    def stream_huge_reply(self, document, megabytes):
        """The document's beginning, filler elements up to about this many
        megabytes, then its end; without a length, ended by closing."""
        split = document.rfind(b"</")
        head, tail = document[:split], document[split:]
        filler = b"<pad>" + b"x" * (CHUNK - 11) + b"</pad>"
        total = int(megabytes * 1024 * 1024)
        self.send_response(200)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        try:
            self.wfile.write(head)
            sent = len(head)
            while sent < total:
                self.wfile.write(filler)
                sent += len(filler)
            self.wfile.write(tail)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass  # the client stopped reading: its cap did its job

    def reply(self, state, status, content_type, payload):
        if cut_reply(self, status, content_type, payload):
            return
        switches = state.switches
        if switches.get("late"):
            time.sleep(float(switches["late"]))
        if switches.get("cut_reply_in_headers"):
            # The reply's beginning only: no blank line ends its headers, no length is told.
            self.close_connection = True
            self.wfile.write(f"HTTP/1.1 {status} {self.responses.get(status, ('',))[0]}\r\n"
                             f"Server: {self.version_string()}\r\nContent-Type: {content_type}\r\n".encode("latin-1"))
            self.wfile.flush()
            return
        cut = switches.get("cut_reply_after")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(payload)))
        # A lab keeps a connection open for the client's next request, as
        # HTTP/1.1 does by default, unless told to close every one.
        if cut is not None or switches.get("close_connections"):
            self.send_header("Connection", "close")
        self.end_headers()
        if cut is not None:
            self.wfile.write(payload[:int(cut)])
            self.wfile.flush()
            return
        trickle = switches.get("trickle")
        if trickle:
            for i in range(0, len(payload), 32):
                self.wfile.write(payload[i:i + 32])
                self.wfile.flush()
                time.sleep(float(trickle))
            return
        self.wfile.write(payload)

    def control(self, state, what):
        if what == "records" and self.command == "GET":
            with state.lock:
                payload = json.dumps(state.records).encode("utf-8")
        elif what == "korb_uploads" and self.command == "GET":
            payload = korb_uploads_json(state)
        elif what == "korb_orders" and self.command == "GET":
            payload = korb_orders_json(state)
        elif what == "switches" and self.command == "POST":
            length = int(self.headers.get("Content-Length") or 0)
            switches = json.loads(self.rfile.read(length) or b"{}")
            if switches.pop("restart", None):
                restart(state)
            with state.lock:
                state.switches.update(switches)
                state.switches = {k: v for k, v in state.switches.items() if v is not None}
                # A switch set again counts its requests afresh.
                for name in switches:
                    state.fired.pop(name, None)
                payload = json.dumps(state.switches).encode("utf-8")
        elif what == "orders" and self.command == "GET":
            payload = dodi_orders_json(state)
        elif what == "upload_receipts" and self.command == "GET":
            payload = upload_receipts_json(state)
        else:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, lab, tls_context=None, verbose=False, port=0):
        super().__init__(("127.0.0.1", port), Handler)
        self.lab = lab
        self.lab_tls = tls_context is not None
        self.lab_verbose = verbose
        if tls_context is not None:
            self.socket = tls_context.wrap_socket(self.socket, server_side=True, do_handshake_on_connect=False)

    def handle_error(self, request, client_address):
        # Clients that refuse our certificate or hang up mid-request are part of the tests.
        if self.lab_verbose:
            super().handle_error(request, client_address)

    @property
    def port(self):
        return self.server_address[1]


def serve(folder, idle_exit, verbose, https_port=0, http_port=0):
    folder = pathlib.Path(folder).resolve()
    folder.mkdir(parents=True, exist_ok=True)
    lab = Lab(folder)
    certificates = make_certificates(folder / "certs")
    lab.update_key, update_public_key = make_update_key(folder / "certs")
    servers = {"http": Server(lab, verbose=verbose, port=http_port)}
    lab.http_url = f"http://127.0.0.1:{servers['http'].port}"
    for name in ("https", "https_unrelated", "https_otherhost", "https_expired"):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*certificates[name])
        servers[name] = Server(lab, context, verbose, https_port if name == "https" else 0)
    for server in servers.values():
        threading.Thread(target=server.serve_forever, daemon=True).start()
    address = {
        "pid": os.getpid(),
        "http": f"http://127.0.0.1:{servers['http'].port}",
        "https": f"https://localhost:{servers['https'].port}",
        "https_unrelated": f"https://localhost:{servers['https_unrelated'].port}",
        "https_otherhost": f"https://localhost:{servers['https_otherhost'].port}",
        "https_expired": f"https://localhost:{servers['https_expired'].port}",
        "ca": str(certificates["ca"]),
        "update_public_key": str(update_public_key),
    }
    address_file = folder / "address.json"
    temporary = folder / "address.json.tmp"
    temporary.write_text(json.dumps(address, indent=1))
    os.replace(temporary, address_file)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    # A lab left behind by an interrupted test run ends by itself.
    while not stop.wait(1.0):
        if idle_exit and time.monotonic() - lab.last_request > idle_exit:
            break
    for server in servers.values():
        server.shutdown()
    address_file.unlink(missing_ok=True)


def read_address(folder):
    try:
        return json.loads((pathlib.Path(folder) / "address.json").read_text())
    except (OSError, ValueError):
        return None


def alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except OSError:
        return False


def stop(folder):
    address = read_address(folder)
    if not address:
        return 0
    pid = address["pid"]
    if alive(pid):
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 30
        while alive(pid) and time.monotonic() < deadline:
            time.sleep(0.1)
    (pathlib.Path(folder) / "address.json").unlink(missing_ok=True)
    return 0


def start(folder, idle_exit, verbose, https_port=0, http_port=0):
    folder = pathlib.Path(folder).resolve()
    folder.mkdir(parents=True, exist_ok=True)
    stop(folder)
    pid = os.fork()
    if pid == 0:
        os.setsid()
        log = os.open(folder / "fakelab.log", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        null = os.open(os.devnull, os.O_RDONLY)
        os.dup2(null, 0)
        os.dup2(log, 1)
        os.dup2(log, 2)
        try:
            serve(folder, idle_exit, verbose, https_port, http_port)
        finally:
            os._exit(0)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        address = read_address(folder)
        if address and address.get("pid") == pid:
            print(json.dumps(address, indent=1))
            return 0
        finished, _ = os.waitpid(pid, os.WNOHANG)
        if finished:
            break
        time.sleep(0.05)
    sys.stderr.write((folder / "fakelab.log").read_text(errors="replace"))
    return 1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["serve", "start", "stop"])
    parser.add_argument("--dir", required=True, help="folder for the address file, certificates and large bodies")
    parser.add_argument("--idle-exit", type=float, default=0, help="end after this many seconds without a request")
    parser.add_argument("--verbose", action="store_true", help="log every request")
    parser.add_argument("--https-port", type=int, default=0, help="a fixed port for the TLS server with the lab's certificate")
    parser.add_argument("--http-port", type=int, default=0, help="plain HTTP on this port (a demo edition names it)")
    args = parser.parse_args()
    if args.command == "serve":
        serve(args.dir, args.idle_exit, args.verbose, args.https_port, args.http_port)
        return 0
    if args.command == "start":
        return start(args.dir, args.idle_exit or 3600, args.verbose, args.https_port, args.http_port)
    return stop(args.dir)


if __name__ == "__main__":
    sys.exit(main())
