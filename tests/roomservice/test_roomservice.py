"""Self-test of the room service: AMF vectors, chunking, and a loopback session."""
import json
import math
import os
import struct
import subprocess
import sys
import time
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import testclient  # noqa: E402
import zvamf  # noqa: E402
import zvrtmp as R  # noqa: E402
from records import Schema  # noqa: E402
from zvamf import (Typed, Double, MixedArray, AmfDate, Vector, AmfDictionary, UNDEFINED,  # noqa: E402
                   amf3_encode, amf3_decode, amf0_encode, amf0_decode_all, values_equal)


class Amf3Vectors(unittest.TestCase):
    # hand-made from the published format
    VECTORS = [
        (None, '01'),
        (False, '02'),
        (True, '03'),
        (0, '0400'),
        (127, '047f'),
        (128, '048100'),
        (16383, '04ff7f'),
        (16384, '04818000'),
        (2097151, '04ffff7f'),
        (2097152, '0480c08000'),
        ((1 << 28) - 1, '04bfffffff'),
        (-1, '04ffffffff'),
        (-(1 << 28), '04c0808000'),
        (Double(1 << 28), '0541b0000000000000'),
        (Double(1.0), '053ff0000000000000'),
        ('', '0601'),
        ('abc', '0607616263'),
        ('ж', '0605d0b6'),
        ([1, 2], '090501040104 02'.replace(' ', '')),
        ({'a': 1}, '0a0b010361040101'),
        (b'\x01\x02', '0c050102'),
        (AmfDate(0.0), '08010000000000000000'),
    ]

    def test_encode_and_decode(self):
        for value, hexs in self.VECTORS:
            with self.subTest(value=value):
                self.assertEqual(amf3_encode(value).hex(), hexs)
                self.assertTrue(values_equal(amf3_decode(bytes.fromhex(hexs)), value),
                                amf3_decode(bytes.fromhex(hexs)))

    def test_integer_outside_29_bits_goes_as_double(self):
        self.assertEqual(amf3_encode(1 << 28).hex(), '0541b0000000000000')
        self.assertEqual(amf3_encode(-(1 << 28) - 1)[0], 0x05)

    def test_string_and_trait_references(self):
        a = Typed('User', {'ID': 'x', 'name': 'x'})
        b = Typed('User', {'ID': 'y', 'name': 'x'})
        data = amf3_encode([a, b, a])
        # array, 3 items; first object: inline traits with 2 sealed members
        self.assertEqual(data[:4].hex(), '0907010a')
        self.assertEqual(data[4], (2 << 4) | 3)
        v = amf3_decode(data)
        self.assertIs(v[0], v[2])
        self.assertEqual(v[1].cls, 'User')
        self.assertEqual(v[1].fields, {'ID': 'y', 'name': 'x'})
        # the second object refers to the traits (0x01 = traits ref 0) and the strings
        self.assertIn(bytes.fromhex('0a01'), data)
        self.assertEqual(data.count(b'User'), 1)
        self.assertEqual(data.count(b'name'), 1)

    def test_decoding_references_written_by_hand(self):
        # [ "ab", "ab" (string ref 0), {traits "T" dynamic, a: string ref 0}, object ref 1 ]
        v = amf3_decode(bytes.fromhex('0909' '01' '06056162' '0600' '0a0b0354' '0361' '0600' '01' '0a02'))
        self.assertEqual(v[0], 'ab')
        self.assertEqual(v[1], 'ab')
        self.assertIsInstance(v[2], Typed)
        self.assertEqual(v[2].cls, 'T')
        self.assertEqual(v[2].dynamic, {'a': 'ab'})
        self.assertIs(v[3], v[2])

    def test_mixed_array_vectors_dictionary_round_trip(self):
        cases = [
            MixedArray([1, 'b'], {'k': Double(2.5)}),
            Vector('int', [1, -2, 3], fixed=True),
            Vector('uint', [0, 4294967295]),
            Vector('double', [Double(0.5)]),
            Vector('object', [Typed('PointVO', {'x': Double(1), 'y': Double(2)})], type_name='PointVO'),
            AmfDictionary([('k', 1), (2, 'v')], weak=True),
            Typed('SVGVO', {'lineWidth': Double(float('nan')), 'points': []}, {'extra': True}),
            UNDEFINED,
        ]
        for v in cases:
            with self.subTest(value=v):
                self.assertTrue(values_equal(amf3_decode(amf3_encode(v)), v))

    def test_cyclic_object(self):
        a = {'name': 'a'}
        a['self'] = a
        v = amf3_decode(amf3_encode(a))
        self.assertIs(v['self'], v)

    def test_bad_input_is_refused(self):
        for hexs in ['06', '0a00', '0a05', '0607', '0d', '09030600', 'ff']:
            with self.subTest(data=hexs):
                with self.assertRaises(zvamf.AmfError):
                    amf3_decode(bytes.fromhex(hexs))

    def test_records_travel_typed_with_every_field(self):
        s = Schema()
        rec = s.make('SVGVO', {'ID': 's1', 'x': 3})
        names = list(rec.fields)
        self.assertEqual(names[0], 'objectClassName')
        self.assertEqual(names[-1], 'scale')
        self.assertIsInstance(rec['x'], Double)
        self.assertTrue(math.isnan(rec['lineWidth']))
        self.assertEqual(rec['shapeClassName'], 'dv.view.presentation.whiteboard.graphics::SVGShape')
        back = amf3_decode(amf3_encode(rec))
        self.assertEqual(back.cls, 'SVGVO')
        self.assertEqual(list(back.fields), names)


class Amf0Vectors(unittest.TestCase):
    def test_values(self):
        vectors = [
            (Double(1.0), '003ff0000000000000'),
            (True, '0101'),
            ('ab', '0200026162'),
            (None, '05'),
            (UNDEFINED, '06'),
            ({'a': None}, '030001610500 0009'.replace(' ', '')),
            ([Double(0)], '0a00000001000000000000000000'),
            (Typed('T', {'a': True}), '1000015400016101010000 09'.replace(' ', '')),
        ]
        for v, hexs in vectors:
            with self.subTest(value=v):
                self.assertEqual(amf0_encode(v).hex(), hexs)
                self.assertTrue(values_equal(amf0_decode_all(bytes.fromhex(hexs))[0], v))

    def test_avmplus_switch(self):
        data = bytes.fromhex('0200026162') + b'\x11' + amf3_encode(Typed('User', {'ID': 'u'}))
        v = amf0_decode_all(data)
        self.assertEqual(v[0], 'ab')
        self.assertEqual(v[1].cls, 'User')


class Chunks(unittest.TestCase):
    def round_trip(self, msgs, chunk_size):
        w = R.ChunkWriter()
        w.chunk_size = chunk_size
        data = b''.join(w.write(m) for m in msgs)
        r = R.ChunkReader()
        r.chunk_size = chunk_size
        out = []
        for i in range(0, len(data), 7):  # arbitrary split points
            out += r.feed(data[i:i + 7])
        return data, out

    def test_header_formats_and_extended_timestamps(self):
        msgs = [R.Message(20, 0, 0, b'a' * 300, 3),
                R.Message(20, 0, 10, b'b' * 300, 3),      # format 2
                R.Message(20, 0, 20, b'c' * 300, 3),      # format 3: same delta
                R.Message(20, 0, 25, b'd' * 10, 3),       # format 1
                R.Message(9, 1, 0x1000000, b'v' * 200, 6),  # extended, in every chunk
                R.Message(9, 1, 0x1000010, b'w' * 200, 6),
                R.Message(8, 1, 5, b'x', 400)]            # 3-byte basic header
        for size in (1, 128, 4096):
            data, out = self.round_trip(msgs, size)
            self.assertEqual([(m.type, m.stream, m.timestamp, m.body) for m in out],
                             [(m.type, m.stream, m.timestamp, m.body) for m in msgs])
        data, _ = self.round_trip(msgs[:3], 4096)
        self.assertEqual(data[0] >> 6, 0)
        self.assertEqual(data[12 + 300] >> 6, 2)
        self.assertEqual(data[12 + 300 + 4 + 300] >> 6, 3)

    def test_set_chunk_size_applies_to_next_chunk(self):
        w = R.ChunkWriter()
        data = w.write(R.Message(1, 0, 0, struct.pack('>I', 1000), 2))
        w.chunk_size = 1000
        data += w.write(R.Message(20, 0, 0, b'z' * 900, 3))
        out = R.ChunkReader().feed(data)
        self.assertEqual(len(out), 2)
        self.assertEqual(out[1].body, b'z' * 900)


class Service:
    def __init__(self, *extra, scenario=None):
        args = [sys.executable, os.path.join(HERE, 'roomservice.py'), '--portal-port', '0',
                '--rtmp-port', '0', '--rtmpt-port', '0']
        self.tmp = None
        if scenario is not None:
            import tempfile
            fd, self.tmp = tempfile.mkstemp(suffix='.json')
            with os.fdopen(fd, 'w', encoding='utf-8') as f:
                json.dump(scenario, f)
            args += ['--scenario', self.tmp]
        self.proc = subprocess.Popen(args + list(extra), stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.info = json.loads(self.proc.stdout.readline())

    def control(self, path, body=None):
        req = urllib.request.Request(self.info['controlUrl'] + path,
                                     data=None if body is None else json.dumps(body).encode(),
                                     method='GET' if body is None else 'POST')
        return json.loads(urllib.request.urlopen(req, timeout=10).read())

    def portal(self, method, fields):
        data = urllib.parse.urlencode(fields).encode()
        req = urllib.request.Request(self.info['portalUrl'] + '/zelvane/zvservices.xml?method=' + method,
                                     data=data, headers={'Content-Type': 'application/x-www-form-urlencoded'})
        return urllib.request.urlopen(req, timeout=10).read().decode()

    def stop(self):
        self.proc.stdin.close()  # the end of stdin stops the service
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        if self.tmp:
            os.unlink(self.tmp)


import urllib.parse  # noqa: E402


class Loopback(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = Service('--demo')

    @classmethod
    def tearDownClass(cls):
        cls.svc.stop()

    def join(self, link, user_id, chunk_size=None, amf0=True):
        c = testclient.Client(link, chunk_size)
        c.connect('zelvane/demo-room', Typed('User', {'ID': user_id, 'roomID': 'demo-room'}),
                  self.svc.info['portalUrl'], amf0=amf0)
        name, txn, props, args = c.wait_command('_result')
        self.assertEqual(args[0]['code'], 'NetConnection.Connect.Success')
        self.assertEqual(args[0]['objectEncoding'], 3)
        return c

    def use_users_so(self, c):
        body, t = R.encode_so('users_so', [(R.SO_USE, b'')], True)
        c.send(t, body)
        name, ver, flags, evs = R.decode_so(c.wait_for(lambda m: m.type == R.SO_AMF3))
        slots = dict(R.so_parse_change(p)[0] for t, p in evs if t == R.SO_CHANGE)
        return [t for t, _ in evs], slots

    def test_connect_room_data_and_users_so(self):
        c = self.join(testclient.TcpLink('127.0.0.1', self.svc.info['rtmp']), 'demo-student', chunk_size=77)
        try:
            kinds, slots = self.use_users_so(c)
            self.assertEqual(kinds[:2], [R.SO_USE_SUCCESS, R.SO_CLEAR])
            self.assertIn('demo-student', slots)
            self.assertEqual(slots['demo-student']['username'], 'Мария Иванова')
            self.assertTrue(slots['lector-1']['isManager'])
            txn = c.call('init.GetRoomData', [])
            _, _, _, args = c.wait_command('_result', txn)
            room = args[0]
            self.assertEqual(room['roomData'].cls, 'RoomData')
            self.assertEqual(room['currentUser']['ID'], 'demo-student')
            self.assertEqual(len(room['chatData']), 14)
            slides = room['currentPresentation']['slides']
            self.assertEqual(len(slides), 3)
            kinds = {s.cls for sl in slides for s in sl['shapes']}
            self.assertEqual(kinds, {'ImageVO', 'TextBoxVO', 'SVGVO'})
            connect = self.svc.control('/calls?method=connect')[-1]
            self.assertEqual(connect['args'][0]['$class'], 'User')
            self.assertEqual(connect['args'][1], self.svc.info['portalUrl'])
        finally:
            c.close()

    def test_server_call_result_and_chat_echo(self):
        c = self.join(testclient.TcpLink('127.0.0.1', self.svc.info['rtmp']), 'u-call', amf0=False)
        try:
            self.svc.control('/call', {'client': 'u-call', 'method': 'onBWCheck', 'args': [1, 2.5]})
            name, txn, _, args = c.wait_command('onBWCheck')
            self.assertEqual(args, [1, 2.5])
            self.assertIsInstance(args[1], float)
            self.assertIsInstance(args[0], int)
            c.call('_result', [0], txn=txn)
            deadline = time.time() + 10
            while not self.svc.control('/results?method=onBWCheck') and time.time() < deadline:
                time.sleep(0.05)
            self.assertEqual(self.svc.control('/results?method=onBWCheck')[-1]['value'], 0)
            c.call('chat.SendMessage', [Typed('ChatMessage', {'text': 'привет', 'senderId': 'u-call'})], txn=0)
            _, _, _, args = c.wait_command('ReceiveMessage')
            self.assertEqual(args[0].cls, 'ChatMessage')
            self.assertEqual(args[0]['text'], 'привет')
            self.assertTrue(args[0]['time'])
        finally:
            c.close()

    def test_rtmpt_session_and_slot_removed_on_leave(self):
        c = self.join(testclient.TunnelLink('127.0.0.1', self.svc.info['rtmpt']), 'u-tunnel')
        self.assertIn('u-tunnel', self.svc.control('/users_so'))
        self.assertEqual(self.svc.control('/users_so')['u-tunnel']['connType'], 'rtmpt')
        c.close()
        deadline = time.time() + 10
        while 'u-tunnel' in self.svc.control('/users_so') and time.time() < deadline:
            time.sleep(0.05)
        self.assertNotIn('u-tunnel', self.svc.control('/users_so'))

    def test_close_status_then_close_over_rtmpt(self):
        c = self.join(testclient.TunnelLink('127.0.0.1', self.svc.info['rtmpt']), 'u-closing')
        self.svc.control('/call', {'client': 'u-closing', 'method': 'SetCloseStatus',
                                   'args': ['reconnectRequered'], 'thenClose': True, 'expectResult': False})
        _, _, _, args = c.wait_command('SetCloseStatus')
        self.assertEqual(args, ['reconnectRequered'])
        with self.assertRaises(EOFError):
            for _ in range(100):
                c.pump()
        c.link.http.close()

    def test_relay_with_extended_timestamps(self):
        self.svc.control('/scenario', {'timestampBase': 0xFFFFF0})
        try:
            pub = self.join(testclient.TcpLink('127.0.0.1', self.svc.info['rtmp']), 'u-pub')
            play = self.join(testclient.TcpLink('127.0.0.1', self.svc.info['rtmp']), 'u-play')
            for c, verb in ((pub, 'publish'), (play, 'play')):
                txn = c.call('createStream', [], amf3=False)
                _, _, _, args = c.wait_command('_result', txn)
                sid = int(args[0])
                c.call(verb, ['cam_u-pub', 'live'] if verb == 'publish' else ['cam_u-pub'],
                       amf3=False, stream=sid, txn=0)
                _, _, _, args = c.wait_command('onStatus')
                if verb == 'play':
                    self.assertEqual(args[0]['code'], 'NetStream.Play.Reset')
                    _, _, _, args = c.wait_command('onStatus')
                self.assertEqual(args[0]['code'], 'NetStream.%s.Start' % verb.capitalize())
                c.sid = sid
            for i in range(3):
                pub.send(R.VIDEO, bytes([0x22]) + bytes(300), stream=pub.sid, csid=6, ts=40 * i)
            got = [play.wait_for(lambda m: m.type == R.VIDEO) for _ in range(3)]
            self.assertEqual([m.timestamp for m in got], [0xFFFFF0 + 40 * i for i in range(3)])
            self.assertEqual(got[0].body, bytes([0x22]) + bytes(300))
            pub.close()
            play.close()
        finally:
            self.svc.control('/scenario', {'timestampBase': 0})

    def test_portal_answers_and_records(self):
        xml = self.svc.portal('GetServerData', {'user_id': 'demo-student', 'room_id': 'demo-room',
                                                'is_guest': 'false'})
        self.assertIn('<rtmp_port>%d</rtmp_port>' % self.svc.info['rtmp'], xml)
        self.assertIn('<status>success</status>', xml)
        self.svc.control('/portal/answer', {'method': 'GetServerInfo', 'once': True,
                                            'answer': {'status': 'statusFinished'}})
        self.assertIn('statusFinished', self.svc.portal('GetServerInfo', {'room_id': 'r'}))
        self.assertIn('<status>success</status>', self.svc.portal('GetServerInfo', {'room_id': 'r'}))
        req = self.svc.control('/portal/requests?method=GetServerData')[-1]
        self.assertEqual(req['form']['user_id'], 'demo-student')
        png = urllib.request.urlopen(self.svc.info['portalUrl'] + '/download_file.html?file_id=slide-pic-1').read()
        self.assertTrue(png.startswith(b'\x89PNG'))


class Modes(unittest.TestCase):
    def test_reject_and_deaf(self):
        svc = Service(scenario={'connect': {'rtmp': 'reject', 'rtmpt': 'deaf'}})
        try:
            c = testclient.Client(testclient.TcpLink('127.0.0.1', svc.info['rtmp']))
            c.connect('zelvane/r', Typed('User', {'ID': 'x'}), 'http://p')
            name, _, _, args = c.wait_command('_error')
            self.assertEqual(args[0]['code'], 'NetConnection.Connect.Rejected')
            c.close()
            svc.control('/connect', {'rtmp': 'deaf'})
            link = testclient.TcpLink('127.0.0.1', svc.info['rtmp'], timeout=1)
            link.send(b'\x03' + b'\x00' * 1536)
            time.sleep(0.5)
            self.assertEqual(link.recv(0.5), b'')  # accepted, never answered
            link.close()
        finally:
            svc.stop()


if __name__ == '__main__':
    unittest.main()
