#!/usr/bin/env python3
"""Room service: a scripted portal and media server for the client's tests and demo.

  python3 roomservice.py --portal-port 0 --rtmp-port 0 --rtmpt-port 0 [--control-port 0]
                         [--scenario file.json] [--demo]

Prints one JSON line with the ports once it listens, then serves until SIGTERM, SIGINT or
the end of stdin (when stdin is a pipe). See README.md for the control API.
"""
import argparse
import base64
import copy
import html
import json
import os
import signal
import socket
import stat
import struct
import sys
import threading
import time
import traceback
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape as xml_escape

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import pictures  # noqa: E402
import zvamf  # noqa: E402
import zvrtmp as R  # noqa: E402
from records import Schema, SHAPE_VIEWS  # noqa: E402
from zvamf import Typed, Double, from_json, to_json, UNDEFINED  # noqa: E402

CONNECT_MODES = ('accept', 'reject', 'silent', 'close', 'deaf', 'down')


def log(*a):
    if os.environ.get('ROOMSERVICE_DEBUG'):
        print('[roomservice]', *a, file=sys.stderr, flush=True)


# ====================================================================== state

class Service:
    def __init__(self, scenario, host='127.0.0.1'):
        self.lock = threading.RLock()
        self.host = host
        self.started = time.monotonic()
        self.ports = {}
        self.scenario = {}
        self.schema = Schema()
        self.sessions = {}          # client id -> Session
        self.next_client = 1
        self.users_so = {}          # slot name -> Typed User
        self.slot_owner = {}        # slot name -> client id (absent for scripted slots)
        self.so_version = 1
        self.portal_requests = []
        self.calls = []             # client -> server calls
        self.results = []           # answers to server -> client calls
        self.events = []            # connection log
        self.portal_once = {}       # method -> [answers]
        self.connect_mode = {'rtmp': 'accept', 'rtmpt': 'accept'}
        self.listeners = {}
        self.media = {}             # stream name -> counters
        self.seq = 0
        self.fills = 0              # users_so fills started
        self.load_scenario(scenario)

    # ---- scenario
    def load_scenario(self, sc, merge=False):
        with self.lock:
            if not merge:
                self.scenario = {}
            self.scenario.update(copy.deepcopy(sc or {}))
            self.schema = Schema(self.scenario.get('classNames'))
            cm = self.scenario.get('connect')
            if isinstance(cm, str):
                self.set_connect_mode({'rtmp': cm, 'rtmpt': cm})
            elif isinstance(cm, dict):
                self.set_connect_mode(cm)
            if 'usersSo' in (sc or {}) or not merge:
                for k in [k for k in self.users_so if k not in self.slot_owner]:
                    del self.users_so[k]
                for u in self.scenario.get('usersSo', []):
                    u = dict(u)
                    u.setdefault('$class', 'User')
                    rec = from_json(u, self.schema)
                    self.users_so[str(rec.get('ID'))] = rec
                if merge:
                    self.so_broadcast_all()

    def set_connect_mode(self, modes):
        with self.lock:
            for k, v in modes.items():
                if k not in ('rtmp', 'rtmpt') or v not in CONNECT_MODES:
                    raise ValueError('bad connect mode %r=%r' % (k, v))
                old = self.connect_mode.get(k)
                self.connect_mode[k] = v
                lst = self.listeners.get(k)
                if lst is not None and old != v and (v == 'down' or old == 'down'):
                    lst.set_down(v == 'down')

    def record(self, lst, entry):
        with self.lock:
            self.seq += 1
            entry['seq'] = self.seq
            entry['time'] = round(time.monotonic() - self.started, 3)
            lst.append(entry)

    def event(self, kind, **kw):
        kw['event'] = kind
        self.record(self.events, kw)
        log(kind, kw)

    # ---- portal answers
    def portal_url(self):
        return 'http://%s:%d' % (self.host, self.ports.get('portal', 0))

    def default_answer(self, method, form):
        host = self.scenario.get('rtmpHost', self.host)
        if method == 'GetServerData':
            uid = form.get('user_id', '')
            a = {'error': 'none', 'status': 'success', 'rtmp_host': host,
                 'rtmp_port': str(self.ports.get('rtmp', '')),
                 'rtmpt_port': str(self.ports.get('rtmpt', '')),
                 'use_camera_capture': 'false', 'login_with_camera_only': 'false',
                 'capture_rate': '0', 'roles': 'user', 'id': uid, 'is_manager': 'false',
                 'allow_reserve_server': 'false', 'cache_time_start': '1',
                 'cache_time_end': '3', 'cache_depth': '2', 'max_bandwidth': '2048'}
            a.update(self.scenario.get('portalUsers', {}).get(uid, {}))
            return a
        if method == 'GetServerInfo':
            return {'error': 'none', 'status': 'success', 'rtmp_host': host}
        if method == 'register':
            return {'error': 'none', 'user_id': 'guest-%d' % (len(self.portal_requests) + 1)}
        if method == 'GetChatMessages':
            if form.get('export') == 'true':
                return {'error': 'none', 'report_url': self.portal_url() + '/chat_report.html?room=' +
                        urllib.parse.quote(form.get('room_id', ''))}
            return {'error': 'none', 'data': json.dumps(self.scenario.get('chatAdminList', []),
                                                        ensure_ascii=False)}
        if method == 'SearchResource':
            found = self.scenario.get('resources', {}).get(form.get('type', 'File'), [])
            return {'error': 'none', 'resourses': {'resourse': found}}
        if method == 'GetActiveRooms':
            return {'error': 'none', 'rooms': {'room': self.scenario.get('activeRooms', [])}}
        if method == 'UploadFile':
            return {'error': 'none', 'id': 'upload-%d' % (len(self.portal_requests) + 1)}
        return {'error': 'none'}

    def portal_answer(self, method, form):
        with self.lock:
            q = self.portal_once.get(method)
            if q:
                spec = q.pop(0)
            else:
                spec = self.scenario.get('portal', {}).get(method, {})
            ans = self.default_answer(method, form)
            if isinstance(spec, dict) and spec.get('$replace'):
                ans = {}
            for k, v in (spec.items() if isinstance(spec, dict) else []):
                if k == '$replace':
                    continue
                if v is None:
                    ans.pop(k, None)
                else:
                    ans[k] = v
            return ans

    # ---- room
    def room_answer(self, session):
        with self.lock:
            room = copy.deepcopy(self.scenario.get('room', {}))
            if room.get('$raw') is not None:
                return from_json(room['$raw'], self.schema)
            me = self.users_so.get(session.slot) if session.slot else None
            order = ['chatData', 'currentUser', 'files', 'roomData', 'currentTest',
                     'showLectorsPhoto', 'recordInfo', 'questions', 'windowsStatesData',
                     'presentationStatus', 'currentQuestion', 'currentQuestionAnswers',
                     'currentPresentation', 'pointerData', 'screenCaptureData', 'audioStreams',
                     'videoStreams']
            defaults = {'chatData': [], 'files': [], 'currentTest': None,
                        'showLectorsPhoto': True,
                        'windowsStatesData': {'$class': 'WindowsStatesData', 'states': {}},
                        'presentationStatus': 1, 'currentPresentation': None,
                        'pointerData': {'$class': 'PointerData'},
                        'audioStreams': [], 'videoStreams': []}
            out = {}
            for k in order + [k for k in room if k not in order]:
                if k == 'currentUser' and room.get(k) is None:
                    out[k] = me
                elif k in room:
                    if room[k] is not None or k in defaults:
                        out[k] = from_json(room[k], self.schema)
                elif k in defaults:
                    out[k] = from_json(copy.deepcopy(defaults[k]), self.schema)
            rd = out.get('roomData')
            if isinstance(rd, Typed) and rd.get('currentUser') is None and me is not None:
                rd['currentUser'] = me
            return out

    # ---- users_so
    def so_subscribers(self, exclude=None):
        return [s for s in self.sessions.values() if s.so_subscribed and s is not exclude and s.alive]

    def so_change(self, key, value, exclude=None):
        with self.lock:
            self.users_so[key] = value
            self.so_version += 1
            for s in self.so_subscribers(exclude):
                s.send_so('users_so', [(R.SO_CHANGE, R.so_change_payload(key, value, s.so_amf3))])

    def so_fill(self, spec):
        """Fills `count` slots (`prefix` + index) with copies of the record `value`, its
        `idField` set to the slot name, and sends them in messages of `perMessage` slots, in a
        thread of its own (encoding takes a while); the event "so-filled" with the returned
        `fill` number then lists the byte size of every message sent."""
        count = int(spec['count'])
        per = max(1, int(spec.get('perMessage') or count))
        prefix = str(spec.get('prefix', 'g'))
        id_field = spec.get('idField', 'ID')
        template = from_json(spec['value'], self.schema)
        with self.lock:
            self.fills += 1
            fill = self.fills

        def run():
            slots = []
            for i in range(count):
                value = copy.deepcopy(template)
                if isinstance(value, Typed) and id_field:
                    value[id_field] = '%s%d' % (prefix, i)
                slots.append(('%s%d' % (prefix, i), value))
            with self.lock:
                for k, v in slots:
                    self.users_so[k] = v
                self.so_version += 1
                subscribers = self.so_subscribers()
            sizes = []
            for s in subscribers:
                for start in range(0, count, per):
                    events = [(R.SO_CHANGE, R.so_change_payload(k, v, s.so_amf3))
                              for k, v in slots[start:start + per]]
                    body, mtype = R.encode_so('users_so', events, s.so_amf3, self.so_version)
                    s.send_msg(mtype, body, csid=3)
                    sizes.append(len(body))
            self.event('so-filled', fill=fill, slots=count, messageBytes=sizes)

        threading.Thread(target=run, daemon=True).start()
        return fill

    def so_remove(self, key):
        with self.lock:
            if key not in self.users_so:
                return
            del self.users_so[key]
            self.slot_owner.pop(key, None)
            self.so_version += 1
            for s in self.so_subscribers():
                s.send_so('users_so', [(R.SO_REMOVE, _utf(key))])

    def so_clear(self):
        with self.lock:
            self.users_so.clear()
            self.slot_owner.clear()
            self.so_version += 1
            for s in self.so_subscribers():
                s.send_so('users_so', [(R.SO_CLEAR, b'')])

    def so_broadcast_all(self):
        for s in self.so_subscribers():
            s.send_so_initial()

    # ---- clients
    def find_sessions(self, target):
        with self.lock:
            live = [s for s in self.sessions.values() if s.alive]
            if target in (None, 'all', '*'):
                return [s for s in live if s.connected]
            got = [s for s in live if s.cid == target]
            if not got:
                got = [s for s in live if s.user_id == target and s.connected]
            return got

    def client_list(self):
        with self.lock:
            return [s.describe() for s in self.sessions.values()]


def _utf(s):
    b = s.encode('utf-8')
    return len(b).to_bytes(2, 'big') + b


# ====================================================================== media session

class Session:
    """One RTMP client, over TCP or the HTTP tunnel; `sink` takes outgoing bytes."""

    def __init__(self, svc, transport, sink, closer, peer=''):
        self.svc = svc
        self.transport = transport
        self.sink = sink
        self.closer = closer
        # One message's chunks go out together, whichever thread sends it.
        self.out_lock = threading.Lock()
        self.peer = peer
        with svc.lock:
            self.cid = 'c%d' % svc.next_client
            svc.next_client += 1
            svc.sessions[self.cid] = self
        self.stage = 0
        self.inbuf = bytearray()
        self.reader = R.ChunkReader()
        self.writer = R.ChunkWriter(compress=svc.scenario.get('compressHeaders', True))
        self.mode = svc.connect_mode.get(transport, 'accept')
        self.alive = True
        self.connected = False
        self.user = None
        self.user_id = None
        self.slot = None
        self.app = None
        self.amf3 = False
        self.so_subscribed = False
        self.so_amf3 = True
        self.next_txn = 1
        self.pending = {}
        self.next_stream = 1
        self.streams = {}        # stream id -> {'name','mode'}
        self.peer_window = 0
        self.last_ack = 0
        self.out_chunk = 128
        self.ts_base = int(svc.scenario.get('timestampBase', 0))
        svc.event('accept', client=self.cid, transport=transport, peer=peer, mode=self.mode)

    def describe(self):
        return {'id': self.cid, 'transport': self.transport, 'alive': self.alive,
                'connected': self.connected, 'userId': self.user_id, 'app': self.app,
                'objectEncoding': 3 if self.amf3 else 0, 'usersSo': self.so_subscribed,
                'streams': {str(k): v for k, v in self.streams.items()}}

    # ---- output
    def ts(self):
        return (R.now_ms(self.svc.started) + self.ts_base) & 0xFFFFFFFF

    def send_raw(self, data):
        with self.out_lock:
            failed = self._sink_locked(data)
        self._after_send(failed)

    def _sink_locked(self, data):
        if self.alive:
            try:
                self.sink(data)
            except OSError as e:
                return e
        return None

    def _after_send(self, failed):
        # the drop takes the service lock, so never while out_lock is held
        if failed is not None:
            self.svc.event('send-failed', client=self.cid, error=str(failed))
            self.drop('send failed')

    def send_msg(self, type, body, stream=0, csid=3, ts=None):
        m = R.Message(type, stream, self.ts() if ts is None else ts, body, csid)
        with self.out_lock:
            failed = self._sink_locked(self.writer.write(m))
        self._after_send(failed)

    def set_chunk_size(self, n):
        m = R.Message(R.SET_CHUNK_SIZE, 0, 0, (n & 0x7FFFFFFF).to_bytes(4, 'big'), 2)
        with self.out_lock:
            failed = self._sink_locked(self.writer.write(m))
            self.writer.chunk_size = n
            self.out_chunk = n
        self._after_send(failed)

    def send_command(self, name, txn, cmdobj, args, stream=0, csid=3, force_amf0=False):
        enc = self.svc.scenario.get('commandEncoding', 'amf3')
        amf3 = self.amf3 and not force_amf0 and enc == 'amf3'
        avm = self.amf3 and not force_amf0 and enc == 'amf0+avm'
        body, mtype = R.encode_command(name, txn, cmdobj, args, amf3=amf3, avm_in_amf0=avm)
        self.send_msg(mtype, body, stream, csid)

    def invoke(self, method, args, want_result=True):
        """A call of the server into the client; its result is recorded when it comes."""
        txn = 0
        if want_result:
            txn = self.next_txn = self.next_txn + 1
            self.pending[txn] = method
        self.send_command(method, txn, None, args)
        self.svc.event('invoke', client=self.cid, method=method, txn=txn)
        return txn

    def send_so(self, name, events):
        body, mtype = R.encode_so(name, events, self.so_amf3, self.svc.so_version)
        self.send_msg(mtype, body, csid=3)

    def send_so_initial(self):
        svc = self.svc
        evs = [(R.SO_USE_SUCCESS, b''), (R.SO_CLEAR, b'')]
        for k, v in svc.users_so.items():
            evs.append((R.SO_CHANGE, R.so_change_payload(k, v, self.so_amf3)))
        self.send_so('users_so', evs)

    def on_status(self, stream, level, code, description='', **extra):
        info = {'level': level, 'code': code, 'description': description}
        info.update(extra)
        self.send_command('onStatus', 0, None, [info], stream=stream, csid=5, force_amf0=False)

    # ---- input
    def feed(self, data):
        with self.svc.lock:
            if not self.alive:
                return
            try:
                self._feed(data)
            except (R.RtmpError, zvamf.AmfError, ValueError, UnicodeDecodeError) as e:
                self.svc.event('protocol-error', client=self.cid, error=str(e))
                self.drop('protocol error: %s' % e)
            except Exception as e:  # keep the service up whatever a client sends
                self.svc.event('internal-error', client=self.cid, error=repr(e),
                               trace=traceback.format_exc())
                self.drop('internal error')

    def _feed(self, data):
        if self.mode == 'deaf':
            return
        self.inbuf += data
        if self.stage == 0:
            if len(self.inbuf) < 1 + R.HANDSHAKE_SIZE:
                return
            if self.inbuf[0] != 3:
                raise R.RtmpError('unsupported RTMP version %d' % self.inbuf[0])
            c1 = bytes(self.inbuf[1:1 + R.HANDSHAKE_SIZE])
            del self.inbuf[:1 + R.HANDSHAKE_SIZE]
            out, self.s1 = R.handshake_s0s1s2(c1)
            self.send_raw(out)
            self.stage = 1
            self.svc.event('handshake-c1', client=self.cid)
        if self.stage == 1:
            if len(self.inbuf) < R.HANDSHAKE_SIZE:
                return
            del self.inbuf[:R.HANDSHAKE_SIZE]
            self.stage = 2
            self.svc.event('handshake-done', client=self.cid)
        if self.stage == 2 and self.inbuf:
            data = bytes(self.inbuf)
            self.inbuf.clear()
            for m in self.reader.feed(data):
                if not self.alive:
                    return
                self.on_message(m)
            if self.peer_window and self.reader.total - self.last_ack >= self.peer_window:
                self.last_ack = self.reader.total
                self.send_msg(R.ACK, (self.reader.total & 0xFFFFFFFF).to_bytes(4, 'big'), csid=2, ts=0)

    def on_message(self, m):
        t = m.type
        svc = self.svc
        if t == R.SET_CHUNK_SIZE:
            n = int.from_bytes(m.body[:4], 'big') & 0x7FFFFFFF
            svc.event('client-chunk-size', client=self.cid, size=n)
        elif t == R.ABORT:
            self.reader.abort(int.from_bytes(m.body[:4], 'big'))
        elif t == R.ACK:
            svc.event('client-ack', client=self.cid, bytes=int.from_bytes(m.body[:4], 'big'))
        elif t == R.WINDOW_ACK_SIZE:
            self.peer_window = int.from_bytes(m.body[:4], 'big')
            svc.event('client-window', client=self.cid, size=self.peer_window)
        elif t == R.SET_PEER_BW:
            svc.event('client-peer-bw', client=self.cid, size=int.from_bytes(m.body[:4], 'big'))
        elif t == R.USER_CONTROL:
            ev = int.from_bytes(m.body[:2], 'big')
            val = int.from_bytes(m.body[2:6], 'big') if len(m.body) >= 6 else 0
            if ev == R.UC_PING_REQUEST:
                self.send_msg(R.USER_CONTROL, R.user_control(R.UC_PING_RESPONSE, val), csid=2, ts=0)
            svc.event('client-user-control', client=self.cid, type=ev, value=val)
        elif t in (R.AUDIO, R.VIDEO, R.DATA_AMF0, R.DATA_AMF3):
            self.on_media(m)
        elif t in (R.SO_AMF0, R.SO_AMF3):
            self.on_so(m)
        elif t in (R.CMD_AMF0, R.CMD_AMF3):
            self.on_command(m)
        else:
            svc.event('client-message', client=self.cid, type=t, length=len(m.body))

    # ---- commands
    def on_command(self, m):
        name, txn, cmdobj, args = R.decode_command(m)
        svc = self.svc
        if name in ('_result', '_error'):
            method = self.pending.pop(int(txn), None)
            svc.record(svc.results, {'client': self.cid, 'userId': self.user_id, 'method': method,
                                     'txn': int(txn), 'kind': name,
                                     'value': args[0] if args else cmdobj, 'raw': args})
            return
        if name == 'connect':
            return self.on_connect(m, txn, cmdobj, args)
        entry = {'client': self.cid, 'userId': self.user_id, 'method': name, 'txn': int(txn),
                 'stream': m.stream, 'messageType': m.type, 'args': args,
                 'commandObject': cmdobj}
        svc.record(svc.calls, entry)
        if not self.connected:
            return
        if name == 'createStream':
            sid = self.next_stream
            self.next_stream += 1
            self.streams[sid] = {'name': None, 'mode': None}
            answers = svc.scenario.get('callAnswers', {})
            answer = from_json(answers['createStream'], svc.schema) if 'createStream' in answers else Double(sid)
            self.send_command('_result', txn, None, [answer], force_amf0=False)
        elif name == 'publish':
            self.on_publish(m.stream, args)
        elif name == 'play':
            self.on_play(m.stream, args)
        elif name in ('closeStream', 'deleteStream'):
            sid = m.stream if name == 'closeStream' else int(args[0]) if args else 0
            self.end_stream(sid, delete=(name == 'deleteStream'))
        elif name in ('pause', 'pauseRaw'):
            paused = bool(args[0]) if args else True
            st = self.streams.get(m.stream, {})
            self.on_status(m.stream, 'status', 'NetStream.Unpause.Notify' if not paused else
                           'NetStream.Pause.Notify', details=st.get('name') or '')
        elif name == 'init.GetRoomData':
            if svc.scenario.get('roomDataSilent'):
                return
            self.send_command('_result', txn, None, [svc.room_answer(self)])
        else:
            answers = svc.scenario.get('callAnswers', {})
            if txn and name in answers:
                self.send_command('_result', txn, None, [from_json(answers[name], svc.schema)])
            elif txn:
                self.send_command('_result', txn, None, [None])
            if svc.scenario.get('reactions', True):
                react(self, name, args)

    def on_connect(self, m, txn, cmdobj, args):
        svc = self.svc
        cmdobj = cmdobj if isinstance(cmdobj, dict) else {}
        self.app = cmdobj.get('app')
        enc = cmdobj.get('objectEncoding', 0)
        self.amf3 = isinstance(enc, (int, float)) and int(enc) == 3
        user = args[0] if args else None
        entry = {'client': self.cid, 'method': 'connect', 'txn': int(txn), 'messageType': m.type,
                 'commandObject': cmdobj, 'args': args, 'transport': self.transport,
                 'mode': self.mode}
        svc.record(svc.calls, entry)
        mode = self.mode
        if mode == 'silent':
            return
        if mode == 'close':
            self.drop('scripted close at connect')
            return
        if mode == 'reject':
            self.send_command('_error', txn, None, [{
                'level': 'error', 'code': 'NetConnection.Connect.Rejected',
                'description': svc.scenario.get('rejectDescription', 'Connection rejected')}],
                force_amf0=(m.type == R.CMD_AMF0))
            if svc.scenario.get('closeAfterReject', True):
                self.drop('rejected', linger=True)
            return
        self.send_msg(R.WINDOW_ACK_SIZE, (2500000).to_bytes(4, 'big'), csid=2, ts=0)
        self.send_msg(R.SET_PEER_BW, (2500000).to_bytes(4, 'big') + b'\x02', csid=2, ts=0)
        cs = int(svc.scenario.get('serverChunkSize', 4096))
        if cs != 128:
            self.set_chunk_size(cs)
        self.send_msg(R.USER_CONTROL, R.user_control(R.UC_STREAM_BEGIN, 0), csid=2, ts=0)
        props = {'fmsVer': 'FMS/3,5,7,7009', 'capabilities': Double(31), 'mode': Double(1)}
        info = {'level': 'status', 'code': 'NetConnection.Connect.Success',
                'description': 'Connection succeeded.', 'objectEncoding': Double(3 if self.amf3 else 0)}
        # the connect answer goes in the message type the client used
        body, mtype = R.encode_command('_result', txn, props, [info], amf3=(m.type == R.CMD_AMF3))
        self.send_msg(mtype, body)
        self.connected = True
        self.join_users_so(user)
        svc.event('connected', client=self.cid, userId=self.user_id, transport=self.transport)
        for c in svc.scenario.get('onConnectCalls', []):
            self.invoke(c['method'], [from_json(a, svc.schema) for a in c.get('args', [])])

    def join_users_so(self, user):
        svc = self.svc
        if isinstance(user, Typed):
            rec = svc.schema.make('User', dict(user.fields, **user.dynamic)) \
                if user.cls in (svc.schema.wire_name('User'), 'User') else Typed(user.cls, user.fields)
        elif isinstance(user, dict):
            rec = svc.schema.make('User', user)
        else:
            rec = svc.schema.make('User', {'ID': self.cid})
        uid = rec.get('ID')
        if uid is None or uid == '':
            uid = self.cid
            rec['ID'] = uid
        uid = str(uid)
        for k, v in svc.scenario.get('userRecords', {}).get(uid, {}).items():
            rec[k] = from_json(v, svc.schema)
        if 'connType' not in svc.scenario.get('userRecords', {}).get(uid, {}):
            rec['connType'] = self.transport
        rec = svc.schema.coerce_tree(rec)
        self.user = rec
        self.user_id = uid
        self.slot = uid
        old = svc.slot_owner.get(uid)
        if old and old != self.cid and svc.scenario.get('duplicateUser') == 'kick':
            for s in svc.find_sessions(old):
                s.invoke('SetCloseStatus', ['statusAnotherUserConnected'], want_result=False)
                s.drop('another user connected', linger=True)
        svc.slot_owner[uid] = self.cid
        svc.so_change(uid, rec)

    # ---- streams
    def on_publish(self, sid, args):
        name = args[0] if args else None
        if sid not in self.streams:
            self.streams[sid] = {}
        self.streams[sid].update({'name': name, 'mode': 'publish', 'type': args[1] if len(args) > 1 else None})
        self.svc.media.setdefault(name, {'audio': 0, 'video': 0, 'data': 0, 'bytes': 0,
                                         'publisher': self.cid})['publisher'] = self.cid
        self.send_msg(R.USER_CONTROL, R.user_control(R.UC_STREAM_BEGIN, sid), csid=2, ts=0)
        self.on_status(sid, 'status', 'NetStream.Publish.Start', '%s is now published.' % name,
                       details=name, clientid=self.cid)

    def on_play(self, sid, args):
        name = args[0] if args else None
        if sid not in self.streams:
            self.streams[sid] = {}
        self.streams[sid].update({'name': name, 'mode': 'play'})
        self.send_msg(R.USER_CONTROL, R.user_control(R.UC_STREAM_BEGIN, sid), csid=2, ts=0)
        self.on_status(sid, 'status', 'NetStream.Play.Reset', 'Playing and resetting %s.' % name,
                       details=name, clientid=self.cid)
        self.on_status(sid, 'status', 'NetStream.Play.Start', 'Started playing %s.' % name,
                       details=name, clientid=self.cid)
        meta = self.svc.media.get(name, {}).get('meta')
        if meta is not None:
            self.send_msg(meta[0], meta[1], stream=sid, csid=5)

    def end_stream(self, sid, delete=False):
        st = self.streams.get(sid)
        if not st:
            return
        if st.get('mode') == 'publish':
            name = st.get('name')
            for s, psid in players_of(self.svc, name):
                s.on_status(psid, 'status', 'NetStream.Play.UnpublishNotify',
                            '%s is now unpublished.' % name, details=name)
            self.on_status(sid, 'status', 'NetStream.Unpublish.Success', '%s is now unpublished.' % name,
                           details=name)
        st['mode'] = None
        if delete:
            del self.streams[sid]

    def on_media(self, m):
        st = self.streams.get(m.stream)
        if not st or st.get('mode') != 'publish':
            return
        name = st.get('name')
        c = self.svc.media.setdefault(name, {'audio': 0, 'video': 0, 'data': 0, 'bytes': 0})
        kind = {R.AUDIO: 'audio', R.VIDEO: 'video'}.get(m.type, 'data')
        c[kind] += 1
        c['bytes'] += len(m.body)
        if kind == 'data':
            c['meta'] = (m.type, m.body)
        for s, psid in players_of(self.svc, name):
            s.send_msg(m.type, m.body, stream=psid, csid=4 if m.type == R.AUDIO else 6 if
                       m.type == R.VIDEO else 5, ts=(m.timestamp + s.ts_base) & 0xFFFFFFFF)

    # ---- shared objects
    def on_so(self, m):
        name, version, flags, events = R.decode_so(m)
        svc = self.svc
        svc.event('client-so', client=self.cid, name=name, messageType=m.type,
                  events=[e[0] for e in events])
        for t, payload in events:
            if t == R.SO_USE:
                self.so_amf3 = (m.type == R.SO_AMF3)
                if name == 'users_so':
                    self.so_subscribed = True
                    self.send_so_initial()
                else:
                    body, mtype = R.encode_so(name, [(R.SO_USE_SUCCESS, b''), (R.SO_CLEAR, b'')],
                                              self.so_amf3)
                    self.send_msg(mtype, body)
            elif t == R.SO_RELEASE:
                if name == 'users_so':
                    self.so_subscribed = False
            elif t == R.SO_REQUEST_CHANGE and name == 'users_so':
                for k, v in R.so_parse_change(payload):
                    svc.users_so[k] = v
                    svc.so_version += 1
                    self.send_so('users_so', [(R.SO_SUCCESS, _utf(k))])
                    for s in svc.so_subscribers(exclude=self):
                        s.send_so('users_so', [(R.SO_CHANGE, R.so_change_payload(k, v, s.so_amf3))])
            elif t == R.SO_REQUEST_REMOVE and name == 'users_so':
                k = zvamf.Reader(payload).take(int.from_bytes(payload[:2], 'big') + 2)[2:].decode('utf-8')
                svc.so_remove(k)
            elif t == R.SO_SEND_MESSAGE:
                for s in svc.so_subscribers():
                    s.send_so(name, [(R.SO_SEND_MESSAGE, payload)])

    # ---- end
    def drop(self, reason, linger=False):
        with self.svc.lock:
            if not self.alive:
                return
            self.alive = False
            self.connected = False
            svc = self.svc
            svc.event('closed', client=self.cid, reason=reason)
            for sid in list(self.streams):
                try:
                    self.end_stream(sid)
                except Exception:
                    pass
            if self.slot and svc.slot_owner.get(self.slot) == self.cid:
                svc.so_remove(self.slot)
        try:
            self.closer(linger)
        except OSError:
            pass


def players_of(svc, name):
    out = []
    for s in list(svc.sessions.values()):
        if not s.alive:
            continue
        for sid, st in s.streams.items():
            if st.get('mode') == 'play' and st.get('name') == name:
                out.append((s, sid))
    return out


# ====================================================================== reactions

def react(session, name, args):
    """What a media server does in answer to the client's calls, so the demo room lives."""
    svc = session.svc
    everyone = [s for s in svc.sessions.values() if s.connected and s.alive]
    a0 = args[0] if args else None
    if name == 'chat.SendMessage' and isinstance(a0, Typed):
        t = time.localtime()
        msg = svc.schema.make('ChatMessage', dict(a0.fields))
        msg['ID'] = msg.get('ID') or 'm%d' % (svc.seq + 1)
        msg['roomID'] = msg.get('roomID') or (session.user.get('roomID') if session.user else None)
        msg['time'] = time.strftime('%H:%M', t)
        msg['fulldate'] = time.strftime('%Y-%m-%d %H:%M:%S', t)
        msg['senderIsManager'] = bool(session.user and session.user.get('isManager'))
        targets = everyone
        if msg.get('isPrivate'):
            targets = [s for s in everyone if s is session or s.user_id == msg.get('recipientId')]
        for s in targets:
            s.invoke('ReceiveMessage', [msg], want_result=False)
    elif name == 'chat.SendTyping':
        for s in everyone:
            if s is not session:
                s.invoke('onUserTyping', [a0], want_result=False)
    elif name == 'chat.ClearChat':
        for s in everyone:
            s.invoke('onClearChat', [], want_result=False)
    elif name in ('draw.DrawShape', 'draw.UpdateShape', 'draw.DeleteShape'):
        method = name.split('.')[1]
        for s in everyone:
            s.invoke(method, [a0], want_result=False)
    elif name == 'draw.ClearDraw':
        for s in everyone:
            s.invoke('ClearDraw', [], want_result=False)
    elif name == 'presentation.JumpToSlide':
        for s in everyone:
            s.invoke('onSlideJump', [a0], want_result=False)
    elif name == 'media.RequestStreamBandwidth' and isinstance(a0, Typed):
        rec = Typed(a0.cls, dict(a0.fields), dict(a0.dynamic))
        limit = int(svc.scenario.get('allowedBandwidth', 1024))
        req = rec.get('requestedBandwidth') or limit
        rec['allowedBandwidth'] = int(min(int(req), limit))
        screen = svc.schema.record_name(rec.cls) == 'ScreenCaptureData'
        session.invoke('PublishScreenCapture' if screen else 'PublishVideo', [rec], want_result=False)
    elif name == 'emotions.ToggleEmotion' and isinstance(a0, Typed):
        uid = a0.get('userId')
        rec = svc.users_so.get(uid)
        if isinstance(rec, Typed):
            rec['emotion'] = 0 if rec.get('emotion') == a0.get('emotion') else a0.get('emotion')
            svc.so_change(uid, rec)


# ====================================================================== transports

class TcpListener:
    """RTMP over TCP; 'down' closes the listening socket so that connections are refused."""

    def __init__(self, svc, port, host):
        self.svc = svc
        self.host = host
        self.sock = self._bind(port)
        self.port = self.sock.getsockname()[1]
        self.down = False
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def _bind(self, port):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((self.host, port))
        s.listen(64)
        return s

    def set_down(self, down):
        if down and not self.down:
            self.down = True
            try:
                self.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.sock.close()
        elif not down and self.down:
            self.sock = self._bind(self.port)
            self.down = False
            self.thread = threading.Thread(target=self.loop, daemon=True)
            self.thread.start()

    def loop(self):
        sock = self.sock
        while True:
            try:
                conn, addr = sock.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(conn, addr), daemon=True).start()

    def serve(self, conn, addr):
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        # One blocking mode for both threads: a Python-level timeout set by the sender would
        # switch the receiver's socket to non-blocking under it, and the other way round. A
        # client that stops reading fails the send after a minute.
        conn.settimeout(None)
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_SNDTIMEO, struct.pack('ll', 60, 0))
        wlock = threading.Lock()

        def sink(data):
            with wlock:
                conn.sendall(data)

        def closer(linger):
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            conn.close()

        s = Session(self.svc, 'rtmp', sink, closer, '%s:%d' % addr)
        if s.mode == 'deaf':
            # hold the connection open and never answer
            while True:
                try:
                    if not conn.recv(65536):
                        break
                except OSError:
                    break
            s.drop('peer closed')
            return
        while s.alive:
            try:
                data = conn.recv(65536)
            except OSError:
                data = b''
            if not data:
                s.drop('peer closed')
                break
            s.feed(data)


class TunnelSession:
    def __init__(self, session):
        self.session = session
        self.out = bytearray()
        self.empty = 0
        self.closed = False
        self.seq = 0


class PortalHandler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    svc = None

    def log_message(self, *a):
        log('http', *a)

    def _body(self):
        n = int(self.headers.get('Content-Length') or 0)
        if n > 64 * 1024 * 1024:
            raise ValueError('body too large')
        return self.rfile.read(n) if n else b''

    def _reply(self, code, body, ctype='text/xml; charset=utf-8', extra=None):
        if isinstance(body, str):
            body = body.encode('utf-8')
        self.send_response(code)
        self.send_header('Content-Type', ctype)
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Cache-Control', 'no-cache')
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        if self.command != 'HEAD':
            self.wfile.write(body)

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def do_HEAD(self):
        self.handle_any()

    def handle_any(self):
        try:
            self.route()
        except (BrokenPipeError, ConnectionResetError):
            pass
        except Exception as e:
            self.svc.event('http-error', path=self.path, error=repr(e), trace=traceback.format_exc())
            try:
                self._reply(500, 'internal error: %s' % html.escape(str(e)), 'text/plain; charset=utf-8')
            except OSError:
                pass


class Portal(PortalHandler):
    def route(self):
        svc = self.svc
        u = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(u.query, keep_blank_values=True))
        body = self._body()
        ctype = self.headers.get('Content-Type', '')
        form, parts = {}, []
        if ctype.startswith('multipart/form-data'):
            form, parts = parse_multipart(body, ctype)
        elif body and 'x-www-form-urlencoded' in ctype or (body and not ctype):
            form = dict(urllib.parse.parse_qsl(body.decode('utf-8', 'replace'), keep_blank_values=True))
        entry = {'path': u.path, 'query': query, 'httpMethod': self.command,
                 'method': query.get('method'), 'form': form,
                 'headers': {k: v for k, v in self.headers.items()},
                 'body': _text_or_b64(body), 'parts': parts}
        svc.record(svc.portal_requests, entry)
        path = u.path
        if path.endswith('/zelvane/zvservices.xml') or path == '/zvservices.xml':
            method = query.get('method', '')
            ans = svc.portal_answer(method, form)
            if ans.get('$delayMs'):
                time.sleep(float(ans['$delayMs']) / 1000.0)
            if ans.get('$drop'):
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            if ans.get('$httpStatus'):
                return self._reply(int(ans['$httpStatus']), ans.get('$rawBody', 'error'), 'text/plain')
            if '$rawBody' in ans:
                return self._reply(200, ans['$rawBody'], ans.get('$contentType', 'text/xml; charset=utf-8'))
            if '$rawRepeat' in ans:
                r = ans['$rawRepeat']
                body = (r.get('head', '') + r.get('unit', '') * int(r.get('count', 0)) + r.get('tail', ''))
                return self._reply(200, body, ans.get('$contentType', 'text/xml; charset=utf-8'))
            return self._reply(200, xml_answer(ans))
        if path.endswith('/download_file.html'):
            fid = query.get('file_id', '')
            data, ct = portal_file(svc, fid)
            if data is None:
                return self._reply(404, 'no such file', 'text/plain')
            return self._reply(200, data, ct)
        if path.endswith('/person_icon.html'):
            uid = query.get('id', '')
            w, h = 100, 100
            try:
                w, h = [max(1, min(1024, int(x))) for x in query.get('type', '100x100').split('x')[:2]]
            except ValueError:
                pass
            if uid in svc.scenario.get('noPhoto', []):
                return self._reply(404, 'no photo', 'text/plain')
            return self._reply(200, cached_picture(('photo', uid, w, h),
                                                   lambda: pictures.photo(w, h, pictures.colour_of(uid))),
                               'image/png')
        if path.endswith('/webinar.html'):
            room = query.get('room', '')
            page = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>%s</title></head>'
                    '<body><p>%s</p></body></html>') % (html.escape(room), html.escape(room))
            return self._reply(200, page, 'text/html; charset=utf-8')
        if path.endswith('/chat_report.html'):
            return self._reply(200, '<html><body>report</body></html>', 'text/html; charset=utf-8')
        return self._reply(404, 'not found', 'text/plain')


_pic_cache = {}


def cached_picture(key, make):
    if key not in _pic_cache:
        _pic_cache[key] = make()
    return _pic_cache[key]


def portal_file(svc, fid):
    spec = svc.scenario.get('files', {}).get(fid)
    if spec is None:
        return None, None
    if 'base64' in spec:
        return base64.b64decode(spec['base64']), spec.get('contentType', 'application/octet-stream')
    if 'text' in spec:
        return spec['text'].encode('utf-8'), spec.get('contentType', 'text/plain; charset=utf-8')
    w, h = int(spec.get('width', 480)), int(spec.get('height', 360))
    col = tuple(spec.get('color', pictures.colour_of(fid)))
    kind = spec.get('picture', 'slide')
    maker = {'slide': pictures.slide_picture, 'photo': pictures.photo,
             'plain': pictures.plain}.get(kind, pictures.slide_picture)
    return cached_picture(('file', fid, w, h, col, kind), lambda: maker(w, h, col)), 'image/png'


def _text_or_b64(b):
    try:
        return b.decode('utf-8')
    except UnicodeDecodeError:
        return {'$bytes': base64.b64encode(b).decode('ascii')}


def parse_multipart(body, ctype):
    """-> (fields, parts); parts carry name, filename, content type, size and content."""
    boundary = None
    for p in ctype.split(';'):
        p = p.strip()
        if p.startswith('boundary='):
            boundary = p[9:].strip('"')
    if not boundary:
        raise ValueError('multipart without boundary')
    delim = b'--' + boundary.encode('latin-1')
    fields, parts = {}, []
    chunks = body.split(delim)
    for raw in chunks[1:]:
        if raw.startswith(b'--'):
            break
        if raw.startswith(b'\r\n'):
            raw = raw[2:]
        head, sep, content = raw.partition(b'\r\n\r\n')
        if not sep:
            continue
        if content.endswith(b'\r\n'):
            content = content[:-2]
        headers = {}
        for line in head.split(b'\r\n'):
            k, _, v = line.decode('utf-8', 'replace').partition(':')
            headers[k.strip().lower()] = v.strip()
        disp = headers.get('content-disposition', '')
        attrs = {}
        for item in disp.split(';')[1:]:
            k, _, v = item.strip().partition('=')
            attrs[k] = v.strip('"')
        part = {'name': attrs.get('name'), 'disposition': disp.split(';')[0].strip(),
                'headers': headers, 'size': len(content)}
        if 'filename' in attrs:
            part['filename'] = attrs['filename']
            part['contentType'] = headers.get('content-type')
            part['content'] = {'$bytes': base64.b64encode(content).decode('ascii')}
        else:
            fields[attrs.get('name')] = content.decode('utf-8', 'replace')
            part['value'] = fields[attrs.get('name')]
        parts.append(part)
    return fields, parts


def xml_answer(ans):
    out = ['<?xml version="1.0" encoding="utf-8"?>\n<response>']
    for k, v in ans.items():
        if k.startswith('$'):
            continue
        out.append(xml_element(k, v))
    out.append('</response>\n')
    return ''.join(out)


def xml_element(name, v):
    """Answer JSON -> XML: text, {"$xml": raw}, a list (repeated elements), or an element
    with "@attr" attributes, "#text" and children."""
    if isinstance(v, list):
        return ''.join(xml_element(name, x) for x in v)
    if isinstance(v, dict):
        if '$xml' in v:
            return '<%s>%s</%s>' % (name, v['$xml'], name)
        attrs = ''.join(' %s=%s' % (k[1:], xml_quote(str(x))) for k, x in v.items() if k.startswith('@'))
        inner = xml_escape(str(v.get('#text', '')))
        inner += ''.join(xml_element(k, x) for k, x in v.items() if not k.startswith(('@', '#')))
        return '<%s%s>%s</%s>' % (name, attrs, inner, name)
    if isinstance(v, bool):
        v = 'true' if v else 'false'
    return '<%s>%s</%s>' % (name, xml_escape(str(v)), name)


def xml_quote(s):
    return '"' + xml_escape(s, {'"': '&quot;'}) + '"'


class Tunnel(PortalHandler):
    """RTMPT: /open/1, /send/<id>/<n>, /idle/<id>/<n>, /close/<id>/<n>."""
    tunnels = {}
    counter = [0]

    def route(self):
        svc = self.svc
        body = self._body()
        parts = [p for p in urllib.parse.urlsplit(self.path).path.split('/') if p]
        fcs = 'application/x-fcs'
        if not parts:
            return self._reply(404, '', fcs)
        cmd = parts[0]
        if cmd == 'fcs':
            return self._reply(404, '', 'text/plain')
        if cmd == 'open':
            mode = svc.connect_mode.get('rtmpt', 'accept')
            if mode == 'down':
                self.close_connection = True
                return self._reply(503, '', 'text/plain')
            if mode == 'deaf':
                # accept, never answer: hold the request until the peer gives up
                svc.event('rtmpt-deaf-open')
                try:
                    while self.connection.recv(65536):
                        pass
                except OSError:
                    pass
                self.close_connection = True
                return
            with svc.lock:
                self.counter[0] += 1
                sid = '%d%06d' % (self.counter[0], int(time.time() * 1000) % 1000000)
                tun = None

                def sink(data, _sid=sid):
                    self.tunnels[_sid].out += data

                def closer(linger, _sid=sid):
                    t = self.tunnels.get(_sid)
                    if t:
                        t.closed = True

                tun = TunnelSession(None)
                self.tunnels[sid] = tun
                tun.session = Session(svc, 'rtmpt', sink, closer, '%s:%d' % self.client_address)
            return self._reply(200, sid + '\n', fcs)
        if len(parts) < 2 or cmd not in ('send', 'idle', 'close'):
            return self._reply(404, '', fcs)
        sid = parts[1]
        tun = self.tunnels.get(sid)
        if tun is None:
            return self._reply(404, '', fcs)
        with svc.lock:
            if tun.closed and not tun.out:
                self.tunnels.pop(sid, None)
                return self._reply(404, '', fcs)
            if cmd == 'close':
                tun.session.drop('tunnel closed by peer')
                self.tunnels.pop(sid, None)
                return self._reply(200, b'\x00', fcs)
            if cmd == 'send' and body:
                tun.session.feed(body)
            data = bytes(tun.out)
            tun.out.clear()
            fixed = svc.scenario.get('rtmptDelay')
            if data:
                tun.empty = 0
            else:
                tun.empty += 1
            if fixed is not None:
                delay = int(fixed)
            else:
                steps = [1, 3, 5, 9, 17, 33]
                delay = steps[min(len(steps) - 1, tun.empty // 10)] if not data else 1
        return self._reply(200, bytes((delay,)) + data, fcs)


# ====================================================================== control API

class Control(PortalHandler):
    def route(self):
        svc = self.svc
        u = urllib.parse.urlsplit(self.path)
        q = dict(urllib.parse.parse_qsl(u.query))
        typed = q.get('typed') in ('1', 'true')
        raw = self._body()
        req = json.loads(raw.decode('utf-8')) if raw.strip() else {}
        path = u.path.rstrip('/') or '/'
        res = self.dispatch(svc, self.command, path, q, req)
        if isinstance(res, tuple):
            code, res = res
        else:
            code = 200
        text = json.dumps(to_json(res, typed), ensure_ascii=False)
        self._reply(code, text, 'application/json; charset=utf-8')

    @staticmethod
    def since(lst, q):
        s = int(q.get('since', 0))
        out = [e for e in lst if e['seq'] > s]
        if q.get('method'):
            out = [e for e in out if e.get('method') == q['method']]
        if q.get('client'):
            out = [e for e in out if e.get('client') == q['client'] or e.get('userId') == q['client']]
        return out

    def dispatch(self, svc, verb, path, q, req):
        with svc.lock:
            if path == '/' or path == '/state':
                return {'ports': svc.ports, 'portalUrl': svc.portal_url(),
                        'connect': svc.connect_mode, 'clients': svc.client_list(),
                        'usersSo': svc.users_so, 'seq': svc.seq}
            if path == '/scenario':
                if verb == 'POST':
                    svc.load_scenario(req, merge=not q.get('replace'))
                return svc.scenario
            if path == '/portal/answer':
                method = req['method']
                if req.get('once'):
                    svc.portal_once.setdefault(method, []).append(req.get('answer', {}))
                else:
                    svc.scenario.setdefault('portal', {})[method] = req.get('answer', {})
                return {'ok': True}
            if path == '/portal/reset':
                svc.scenario['portal'] = {}
                svc.portal_once.clear()
                return {'ok': True}
            if path == '/portal/requests':
                return self.since(svc.portal_requests, q)
            if path == '/room':
                if verb == 'POST':
                    svc.scenario['room'] = req
                return svc.scenario.get('room', {})
            if path == '/connect':
                if verb == 'POST':
                    modes = req if isinstance(req, dict) else {}
                    if 'mode' in modes:
                        modes = {'rtmp': modes['mode'], 'rtmpt': modes['mode']}
                    svc.set_connect_mode(modes)
                return svc.connect_mode
            if path == '/call':
                targets = svc.find_sessions(req.get('client', 'all'))
                # argsList: one call per argument list, in order (a flood of notices).
                calls = [[from_json(a, svc.schema) for a in args] for args in req['argsList']] \
                    if 'argsList' in req else [[from_json(a, svc.schema) for a in req.get('args', [])]]
                sent = []
                for s in targets:
                    for args in calls:
                        txn = s.invoke(req['method'], args, want_result=req.get('expectResult', True))
                        sent.append({'client': s.cid, 'txn': txn})
                    if req.get('thenClose'):
                        s.drop('closed after %s' % req['method'], linger=True)
                return {'sent': sent}
            if path == '/close':
                targets = svc.find_sessions(req.get('client', 'all'))
                for s in targets:
                    s.drop('closed by control', linger=True)
                return {'closed': [s.cid for s in targets]}
            if path == '/calls':
                return self.since(svc.calls, q)
            if path == '/results':
                return self.since(svc.results, q)
            if path == '/events':
                return self.since(svc.events, q)
            if path == '/clients':
                return svc.client_list()
            if path == '/users_so':
                if verb == 'POST':
                    if req.get('clear'):
                        svc.so_clear()
                    elif 'fill' in req:
                        return {'fill': svc.so_fill(req['fill'])}
                    elif 'joinMany' in req:
                        # count users joining one by one, one message per slot
                        j = req['joinMany']
                        n, prefix = int(j['count']), str(j.get('prefix', 'g'))
                        for i in range(n):
                            val = from_json({'$class': 'User', 'ID': '%s%d' % (prefix, i),
                                             'username': '%s %05d' % (j.get('name', 'Участник'), (i * 7919) % n),
                                             'roles': ['user']}, svc.schema)
                            svc.so_change('%s%d' % (prefix, i), val)
                    elif 'remove' in req:
                        svc.so_remove(str(req['remove']))
                    else:
                        key = str(req['key'])
                        if 'value' in req:
                            val = from_json(req['value'], svc.schema)
                        else:
                            val = svc.users_so.get(key)
                            if not isinstance(val, Typed):
                                return 404, {'error': 'no slot %s' % key}
                            for k, v in req.get('patch', {}).items():
                                val[k] = from_json(v, svc.schema)
                            svc.schema.coerce_tree(val)
                        svc.so_change(key, val)
                return svc.users_so
            if path == '/stream/status':
                n = 0
                for s, psid in players_of(svc, req['name']):
                    s.on_status(psid, req.get('level', 'status'), req['code'],
                                req.get('description', ''), details=req['name'])
                    n += 1
                return {'players': n}
            if path == '/streams':
                pubs = {k: {kk: vv for kk, vv in v.items() if kk != 'meta'} for k, v in svc.media.items()}
                return {'media': pubs, 'clients': svc.client_list()}
            if path == '/ping':
                targets = svc.find_sessions(req.get('client', 'all'))
                for s in targets:
                    s.send_msg(R.USER_CONTROL, R.user_control(R.UC_PING_REQUEST, s.ts()), csid=2, ts=0)
                return {'pinged': [s.cid for s in targets]}
            if path == '/chunkSize':
                targets = svc.find_sessions(req.get('client', 'all'))
                for s in targets:
                    s.set_chunk_size(int(req['size']))
                return {'clients': [s.cid for s in targets]}
            if path == '/reset':
                svc.portal_requests.clear()
                svc.calls.clear()
                svc.results.clear()
                svc.events.clear()
                return {'ok': True}
            if path == '/link':
                return {'link': invitation_link(svc, q.get('userId'), q.get('roomId'))}
        return 404, {'error': 'unknown path %s' % path}


def invitation_link(svc, user_id=None, room_id=None):
    inv = svc.scenario.get('invite', {})
    user_id = user_id or inv.get('userId', '')
    room_id = room_id or inv.get('roomId') or svc.scenario.get('room', {}).get('roomData', {}).get('ID', '')
    return 'zelvane://?url=%s&roomId=%s&userId=%s' % (
        urllib.parse.quote(svc.portal_url(), safe=''), urllib.parse.quote(str(room_id), safe=''),
        urllib.parse.quote(str(user_id), safe=''))


# ====================================================================== main

def serve_http(handler, svc, host, port):
    cls = type(handler.__name__, (handler,), {'svc': svc})
    srv = ThreadingHTTPServer((host, port), cls)
    srv.daemon_threads = True
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    return srv


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--host', default='127.0.0.1')
    ap.add_argument('--portal-port', type=int, default=0)
    ap.add_argument('--rtmp-port', type=int, default=0)
    ap.add_argument('--rtmpt-port', type=int, default=0)
    ap.add_argument('--control-port', type=int, default=0)
    ap.add_argument('--scenario', help='scenario JSON file')
    ap.add_argument('--demo', action='store_true', help='serve the demo room (demo.json)')
    ap.add_argument('--no-stdin-watch', action='store_true')
    a = ap.parse_args(argv)
    if a.host not in ('127.0.0.1', 'localhost', '::1'):
        ap.error('the room service listens on loopback only')
    scenario = {}
    if a.demo:
        with open(os.path.join(HERE, 'demo.json'), encoding='utf-8') as f:
            scenario = json.load(f)
    if a.scenario:
        with open(a.scenario, encoding='utf-8') as f:
            scenario.update(json.load(f))
    svc = Service(scenario, a.host)
    portal = serve_http(Portal, svc, a.host, a.portal_port)
    svc.ports['portal'] = portal.server_address[1]
    rtmp = TcpListener(svc, a.rtmp_port, a.host)
    svc.listeners['rtmp'] = rtmp
    svc.ports['rtmp'] = rtmp.port
    tunnel = serve_http(Tunnel, svc, a.host, a.rtmpt_port)
    svc.ports['rtmpt'] = tunnel.server_address[1]
    control = serve_http(Control, svc, a.host, a.control_port)
    svc.ports['control'] = control.server_address[1]
    if svc.connect_mode.get('rtmp') == 'down':
        rtmp.set_down(True)
    info = dict(svc.ports)
    info['portalUrl'] = svc.portal_url()
    info['controlUrl'] = 'http://%s:%d' % (a.host, svc.ports['control'])
    if svc.scenario.get('invite') or a.demo:
        info['link'] = invitation_link(svc)
    print(json.dumps(info, ensure_ascii=False), flush=True)
    if a.demo:
        print('Room service: demo room "%s" on %s' % (
            svc.scenario.get('room', {}).get('roomData', {}).get('name', ''), info['portalUrl']),
            file=sys.stderr, flush=True)
        print('Invitation link: %s' % info['link'], file=sys.stderr, flush=True)

    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *x: done.set())
    signal.signal(signal.SIGINT, lambda *x: done.set())
    try:
        mode = os.fstat(sys.stdin.fileno()).st_mode
        watch = not a.no_stdin_watch and (stat.S_ISFIFO(mode) or stat.S_ISSOCK(mode))
    except (OSError, ValueError, AttributeError):
        watch = False
    if watch:
        def stdin_watch():
            try:
                while sys.stdin.buffer.read1(4096) if hasattr(sys.stdin.buffer, 'read1') else sys.stdin.read(1):
                    pass
            except (OSError, ValueError):
                pass
            done.set()
        threading.Thread(target=stdin_watch, daemon=True).start()
    while not done.wait(0.5):
        pass
    for srv in (portal, tunnel, control):
        srv.shutdown()
    return 0


if __name__ == '__main__':
    sys.exit(main())
