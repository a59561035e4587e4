"""AMF0 and AMF3 values for the room service, written from the published formats.

Python forms of the values:
  None -> null, UNDEFINED -> undefined, bool, int (AMF3 integer when it fits 29 bits),
  float -> double, Double(x) -> a double even when x is whole, str, bytes -> ByteArray,
  list -> dense array, dict -> anonymous object (dynamic members),
  Typed(cls, fields) -> typed object with sealed members in field order,
  MixedArray(dense, assoc), AmfDate(ms), AmfXml(text, legacy), Vector(kind, items, ...),
  AmfDictionary(pairs, weak), Externalizable(cls, value) for the Flex wrappers.
"""
import math
import struct


class AmfError(Exception):
    pass


class _Undefined:
    _inst = None

    def __new__(cls):
        if cls._inst is None:
            cls._inst = super().__new__(cls)
        return cls._inst

    def __repr__(self):
        return 'UNDEFINED'

    def __bool__(self):
        return False


UNDEFINED = _Undefined()


class Double(float):
    """A number that must travel as a double even when it is whole."""


class Typed:
    """A typed (class-named) object. fields keep their order; dynamic holds extra members."""

    def __init__(self, cls, fields=None, dynamic=None):
        self.cls = cls
        self.fields = dict(fields or {})
        self.dynamic = dict(dynamic or {})

    def get(self, name, default=None):
        if name in self.fields:
            return self.fields[name]
        return self.dynamic.get(name, default)

    def __getitem__(self, name):
        if name in self.fields:
            return self.fields[name]
        return self.dynamic[name]

    def __setitem__(self, name, value):
        if name in self.fields or name not in self.dynamic:
            self.fields[name] = value
        else:
            self.dynamic[name] = value

    def __contains__(self, name):
        return name in self.fields or name in self.dynamic

    def __eq__(self, other):
        return (isinstance(other, Typed) and self.cls == other.cls and
                _eq(self.fields, other.fields) and _eq(self.dynamic, other.dynamic))

    def __repr__(self):
        return 'Typed(%r, %r)' % (self.cls, self.fields)


class MixedArray:
    def __init__(self, dense=None, assoc=None):
        self.dense = list(dense or [])
        self.assoc = dict(assoc or {})

    def __eq__(self, other):
        return isinstance(other, MixedArray) and _eq(self.dense, other.dense) and _eq(self.assoc, other.assoc)

    def __repr__(self):
        return 'MixedArray(%r, %r)' % (self.dense, self.assoc)


class AmfDate:
    def __init__(self, ms):
        self.ms = float(ms)

    def __eq__(self, other):
        return isinstance(other, AmfDate) and self.ms == other.ms

    def __repr__(self):
        return 'AmfDate(%r)' % self.ms


class AmfXml:
    def __init__(self, text, legacy=False):
        self.text = text
        self.legacy = legacy

    def __eq__(self, other):
        return isinstance(other, AmfXml) and (self.text, self.legacy) == (other.text, other.legacy)


class Vector:
    """kind: 'int', 'uint', 'double' or 'object' (with type_name)."""

    def __init__(self, kind, items, fixed=False, type_name=''):
        self.kind = kind
        self.items = list(items)
        self.fixed = fixed
        self.type_name = type_name

    def __eq__(self, other):
        return (isinstance(other, Vector) and (self.kind, self.fixed, self.type_name) ==
                (other.kind, other.fixed, other.type_name) and _eq(self.items, other.items))


class AmfDictionary:
    def __init__(self, pairs, weak=False):
        self.pairs = list(pairs)
        self.weak = weak

    def __eq__(self, other):
        return isinstance(other, AmfDictionary) and self.weak == other.weak and _eq(self.pairs, other.pairs)


class Externalizable:
    """Flex wrappers that carry one value (ArrayCollection, ObjectProxy)."""
    KNOWN = ('flex.messaging.io.ArrayCollection', 'flex.messaging.io.ObjectProxy',
             'DSK')

    def __init__(self, cls, value):
        self.cls = cls
        self.value = value

    def __eq__(self, other):
        return isinstance(other, Externalizable) and self.cls == other.cls and _eq(self.value, other.value)


def _eq(a, b):
    """Equality that treats NaN as equal to NaN and keeps int/float apart."""
    if isinstance(a, float) and isinstance(b, float):
        return (math.isnan(a) and math.isnan(b)) or a == b
    if isinstance(a, bool) or isinstance(b, bool):
        return type(a) is type(b) and a == b
    if isinstance(a, dict) and isinstance(b, dict):
        return list(a.keys()) == list(b.keys()) and all(_eq(a[k], b[k]) for k in a)
    if isinstance(a, (list, tuple)) and isinstance(b, (list, tuple)):
        return len(a) == len(b) and all(_eq(x, y) for x, y in zip(a, b))
    if type(a) is not type(b) and not (isinstance(a, float) and isinstance(b, float)):
        return False
    return a == b


values_equal = _eq

INT29_MIN = -(1 << 28)
INT29_MAX = (1 << 28) - 1
MAX_DEPTH = 256
MAX_COUNT = 1 << 24


class Reader:
    def __init__(self, data, pos=0):
        self.data = data
        self.pos = pos

    def need(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise AmfError('truncated at %d (need %d of %d)' % (self.pos, n, len(self.data)))

    def u8(self):
        self.need(1)
        v = self.data[self.pos]
        self.pos += 1
        return v

    def take(self, n):
        self.need(n)
        v = self.data[self.pos:self.pos + n]
        self.pos += n
        return bytes(v)

    def u16(self):
        return struct.unpack('>H', self.take(2))[0]

    def u32(self):
        return struct.unpack('>I', self.take(4))[0]

    def s16(self):
        return struct.unpack('>h', self.take(2))[0]

    def double(self):
        return struct.unpack('>d', self.take(8))[0]

    def eof(self):
        return self.pos >= len(self.data)

    def peek(self):
        self.need(1)
        return self.data[self.pos]


# ---------------------------------------------------------------- AMF3

def write_u29(out, v):
    if v < 0 or v > 0x1FFFFFFF:
        raise AmfError('U29 out of range: %d' % v)
    if v < 0x80:
        out.append(v)
    elif v < 0x4000:
        out += bytes(((v >> 7) | 0x80, v & 0x7F))
    elif v < 0x200000:
        out += bytes(((v >> 14) | 0x80, ((v >> 7) & 0x7F) | 0x80, v & 0x7F))
    else:
        out += bytes(((v >> 22) | 0x80, ((v >> 15) & 0x7F) | 0x80, ((v >> 8) & 0x7F) | 0x80, v & 0xFF))


def read_u29(r):
    v = 0
    for i in range(3):
        b = r.u8()
        if b < 0x80:
            return (v << 7) | b
        v = (v << 7) | (b & 0x7F)
    return (v << 8) | r.u8()


class Amf3Decoder:
    def __init__(self, reader, class_hook=None):
        self.r = reader
        self.strings = []
        self.objects = []
        self.traits = []
        self.depth = 0

    def read_string_raw(self):
        h = read_u29(self.r)
        if h & 1 == 0:
            i = h >> 1
            if i >= len(self.strings):
                raise AmfError('bad string reference %d' % i)
            return self.strings[i]
        n = h >> 1
        s = self.r.take(n).decode('utf-8')
        if n:
            self.strings.append(s)
        return s

    def _ref(self, h):
        i = h >> 1
        if i >= len(self.objects):
            raise AmfError('bad object reference %d' % i)
        return self.objects[i]

    def read(self):
        self.depth += 1
        if self.depth > MAX_DEPTH:
            raise AmfError('nesting too deep')
        try:
            return self._read(self.r.u8())
        finally:
            self.depth -= 1

    def _read(self, m):
        r = self.r
        if m == 0x00:
            return UNDEFINED
        if m == 0x01:
            return None
        if m == 0x02:
            return False
        if m == 0x03:
            return True
        if m == 0x04:
            v = read_u29(r)
            if v & 0x10000000:
                v -= 0x20000000
            return v
        if m == 0x05:
            return Double(r.double())
        if m == 0x06:
            return self.read_string_raw()
        if m in (0x07, 0x0B):
            h = read_u29(r)
            if h & 1 == 0:
                return self._ref(h)
            x = AmfXml(r.take(h >> 1).decode('utf-8'), legacy=(m == 0x07))
            self.objects.append(x)
            return x
        if m == 0x08:
            h = read_u29(r)
            if h & 1 == 0:
                return self._ref(h)
            d = AmfDate(r.double())
            self.objects.append(d)
            return d
        if m == 0x09:
            h = read_u29(r)
            if h & 1 == 0:
                return self._ref(h)
            n = h >> 1
            if n > MAX_COUNT:
                raise AmfError('array too long')
            holder = MixedArray()
            idx = len(self.objects)
            self.objects.append(holder)
            assoc = {}
            while True:
                k = self.read_string_raw()
                if k == '':
                    break
                assoc[k] = self.read()
                holder.assoc = assoc
            dense = []
            holder.dense = dense
            if not assoc:
                self.objects[idx] = dense
            for _ in range(n):
                r.need(1)
                dense.append(self.read())
            return holder if assoc else dense
        if m == 0x0A:
            return self._read_object()
        if m == 0x0C:
            h = read_u29(r)
            if h & 1 == 0:
                return self._ref(h)
            b = r.take(h >> 1)
            self.objects.append(b)
            return b
        if m in (0x0D, 0x0E, 0x0F, 0x10):
            h = read_u29(r)
            if h & 1 == 0:
                return self._ref(h)
            n = h >> 1
            if n > MAX_COUNT:
                raise AmfError('vector too long')
            fixed = r.u8() != 0
            kind = {0x0D: 'int', 0x0E: 'uint', 0x0F: 'double', 0x10: 'object'}[m]
            vec = Vector(kind, [], fixed)
            self.objects.append(vec)
            if m == 0x10:
                vec.type_name = self.read_string_raw()
            for _ in range(n):
                if m == 0x0D:
                    vec.items.append(struct.unpack('>i', r.take(4))[0])
                elif m == 0x0E:
                    vec.items.append(r.u32())
                elif m == 0x0F:
                    vec.items.append(Double(r.double()))
                else:
                    vec.items.append(self.read())
            return vec
        if m == 0x11:
            h = read_u29(r)
            if h & 1 == 0:
                return self._ref(h)
            n = h >> 1
            if n > MAX_COUNT:
                raise AmfError('dictionary too long')
            d = AmfDictionary([], r.u8() != 0)
            self.objects.append(d)
            for _ in range(n):
                k = self.read()
                d.pairs.append((k, self.read()))
            return d
        raise AmfError('unknown AMF3 marker 0x%02x at %d' % (m, self.r.pos - 1))

    def _read_object(self):
        h = read_u29(self.r)
        if h & 1 == 0:
            return self._ref(h)
        if h & 2 == 0:
            i = h >> 2
            if i >= len(self.traits):
                raise AmfError('bad traits reference %d' % i)
            traits = self.traits[i]
        else:
            ext = bool(h & 4)
            dyn = bool(h & 8)
            count = h >> 4
            if count > MAX_COUNT:
                raise AmfError('too many sealed members')
            cls = self.read_string_raw()
            names = [self.read_string_raw() for _ in range(0 if ext else count)]
            traits = (cls, names, dyn, ext)
            self.traits.append(traits)
        cls, names, dyn, ext = traits
        if ext:
            if cls not in Externalizable.KNOWN:
                raise AmfError('cannot read externalizable class %r' % cls)
            e = Externalizable(cls, None)
            self.objects.append(e)
            e.value = self.read()
            return e
        if cls:
            obj = Typed(cls)
            self.objects.append(obj)
            for n in names:
                obj.fields[n] = self.read()
            if dyn:
                while True:
                    k = self.read_string_raw()
                    if k == '':
                        break
                    obj.dynamic[k] = self.read()
            return obj
        obj = {}
        self.objects.append(obj)
        for n in names:
            obj[n] = self.read()
        if dyn:
            while True:
                k = self.read_string_raw()
                if k == '':
                    break
                obj[k] = self.read()
        return obj


class Amf3Encoder:
    """Encodes with full reference tables: strings, objects (by identity) and traits."""

    def __init__(self, use_refs=True):
        self.out = bytearray()
        self.strings = {}
        self.objects = {}
        self.traits = {}
        self.use_refs = use_refs
        self._keep = []

    def string_raw(self, s):
        if s == '':
            self.out.append(0x01)
            return
        if self.use_refs and s in self.strings:
            write_u29(self.out, self.strings[s] << 1)
            return
        b = s.encode('utf-8')
        write_u29(self.out, (len(b) << 1) | 1)
        self.out += b
        self.strings[s] = len(self.strings)

    def _obj_ref(self, v):
        if self.use_refs and id(v) in self.objects:
            write_u29(self.out, self.objects[id(v)] << 1)
            return True
        self.objects[id(v)] = len(self.objects)
        self._keep.append(v)
        return False

    def write(self, v):
        o = self.out
        if v is UNDEFINED:
            o.append(0x00)
        elif v is None:
            o.append(0x01)
        elif v is True:
            o.append(0x03)
        elif v is False:
            o.append(0x02)
        elif isinstance(v, int) and not isinstance(v, bool):
            if INT29_MIN <= v <= INT29_MAX:
                o.append(0x04)
                write_u29(o, v & 0x1FFFFFFF)
            else:
                o.append(0x05)
                o += struct.pack('>d', float(v))
        elif isinstance(v, float):
            o.append(0x05)
            o += struct.pack('>d', v)
        elif isinstance(v, str):
            o.append(0x06)
            self.string_raw(v)
        elif isinstance(v, AmfXml):
            o.append(0x07 if v.legacy else 0x0B)
            if not self._obj_ref(v):
                b = v.text.encode('utf-8')
                write_u29(o, (len(b) << 1) | 1)
                o += b
        elif isinstance(v, AmfDate):
            o.append(0x08)
            if not self._obj_ref(v):
                o.append(0x01)
                o += struct.pack('>d', v.ms)
        elif isinstance(v, (list, tuple, MixedArray)):
            o.append(0x09)
            if not self._obj_ref(v):
                dense = v.dense if isinstance(v, MixedArray) else v
                assoc = v.assoc if isinstance(v, MixedArray) else {}
                write_u29(o, (len(dense) << 1) | 1)
                for k, x in assoc.items():
                    self.string_raw(str(k))
                    self.write(x)
                o.append(0x01)
                for x in dense:
                    self.write(x)
        elif isinstance(v, (bytes, bytearray)):
            o.append(0x0C)
            if not self._obj_ref(v):
                write_u29(o, (len(v) << 1) | 1)
                o += v
        elif isinstance(v, Vector):
            o.append({'int': 0x0D, 'uint': 0x0E, 'double': 0x0F, 'object': 0x10}[v.kind])
            if not self._obj_ref(v):
                write_u29(o, (len(v.items) << 1) | 1)
                o.append(1 if v.fixed else 0)
                if v.kind == 'object':
                    self.string_raw(v.type_name)
                for x in v.items:
                    if v.kind == 'int':
                        o += struct.pack('>i', x)
                    elif v.kind == 'uint':
                        o += struct.pack('>I', x)
                    elif v.kind == 'double':
                        o += struct.pack('>d', x)
                    else:
                        self.write(x)
        elif isinstance(v, AmfDictionary):
            o.append(0x11)
            if not self._obj_ref(v):
                write_u29(o, (len(v.pairs) << 1) | 1)
                o.append(1 if v.weak else 0)
                for k, x in v.pairs:
                    self.write(k)
                    self.write(x)
        elif isinstance(v, Externalizable):
            o.append(0x0A)
            if not self._obj_ref(v):
                self._traits(v.cls, [], False, True)
                self.write(v.value)
        elif isinstance(v, Typed):
            o.append(0x0A)
            if not self._obj_ref(v):
                names = list(v.fields.keys())
                self._traits(v.cls, names, bool(v.dynamic), False)
                for n in names:
                    self.write(v.fields[n])
                if v.dynamic:
                    for k, x in v.dynamic.items():
                        self.string_raw(k)
                        self.write(x)
                    o.append(0x01)
        elif isinstance(v, dict):
            o.append(0x0A)
            if not self._obj_ref(v):
                self._traits('', [], True, False)
                for k, x in v.items():
                    self.string_raw(str(k))
                    self.write(x)
                o.append(0x01)
        else:
            raise AmfError('cannot encode %r' % (v,))

    def _traits(self, cls, names, dyn, ext):
        key = (cls, tuple(names), dyn, ext)
        if self.use_refs and key in self.traits:
            write_u29(self.out, (self.traits[key] << 2) | 1)
            return
        self.traits[key] = len(self.traits)
        write_u29(self.out, (len(names) << 4) | (8 if dyn else 0) | (4 if ext else 0) | 3)
        self.string_raw(cls)
        for n in names:
            self.string_raw(n)


def amf3_encode(v, use_refs=True):
    e = Amf3Encoder(use_refs)
    e.write(v)
    return bytes(e.out)


def amf3_decode(data):
    r = Reader(data)
    v = Amf3Decoder(r).read()
    if not r.eof():
        raise AmfError('%d trailing bytes' % (len(data) - r.pos))
    return v


# ---------------------------------------------------------------- AMF0

class Amf0Decoder:
    """AMF0; a 0x11 marker switches to AMF3 for one value with fresh reference tables."""

    def __init__(self, reader):
        self.r = reader
        self.refs = []
        self.depth = 0

    def utf8(self):
        return self.r.take(self.r.u16()).decode('utf-8')

    def read(self):
        self.depth += 1
        if self.depth > MAX_DEPTH:
            raise AmfError('nesting too deep')
        try:
            return self._read(self.r.u8())
        finally:
            self.depth -= 1

    def _props(self, target):
        while True:
            k = self.utf8()
            if k == '':
                m = self.r.u8()
                if m != 0x09:
                    raise AmfError('expected object end, got 0x%02x' % m)
                return
            target[k] = self.read()

    def _read(self, m):
        r = self.r
        if m == 0x00:
            v = r.double()
            return Double(v)
        if m == 0x01:
            return r.u8() != 0
        if m == 0x02:
            return self.utf8()
        if m == 0x03:
            obj = {}
            self.refs.append(obj)
            self._props(obj)
            return obj
        if m == 0x05:
            return None
        if m == 0x06:
            return UNDEFINED
        if m == 0x07:
            i = r.u16()
            if i >= len(self.refs):
                raise AmfError('bad AMF0 reference %d' % i)
            return self.refs[i]
        if m == 0x08:
            r.u32()
            arr = MixedArray()
            self.refs.append(arr)
            self._props(arr.assoc)
            return arr
        if m == 0x0A:
            n = r.u32()
            if n > MAX_COUNT:
                raise AmfError('strict array too long')
            arr = []
            self.refs.append(arr)
            for _ in range(n):
                r.need(1)
                arr.append(self.read())
            return arr
        if m == 0x0B:
            ms = r.double()
            r.s16()
            return AmfDate(ms)
        if m == 0x0C:
            return r.take(r.u32()).decode('utf-8')
        if m == 0x0D:
            return UNDEFINED
        if m == 0x0F:
            return AmfXml(r.take(r.u32()).decode('utf-8'), legacy=True)
        if m == 0x10:
            cls = self.utf8()
            obj = Typed(cls)
            self.refs.append(obj)
            self._props(obj.fields)
            return obj
        if m == 0x11:
            return Amf3Decoder(self.r).read()
        raise AmfError('unknown AMF0 marker 0x%02x at %d' % (m, r.pos - 1))


class Amf0Encoder:
    """AMF0. With avm_plus, every complex value goes out as 0x11 + AMF3 (fresh tables each)."""

    def __init__(self, avm_plus=False):
        self.out = bytearray()
        self.avm_plus = avm_plus

    def utf8(self, s):
        b = s.encode('utf-8')
        if len(b) > 0xFFFF:
            raise AmfError('name too long')
        self.out += struct.pack('>H', len(b)) + b

    def write(self, v):
        o = self.out
        if self.avm_plus and not (v is None or v is UNDEFINED or isinstance(v, (bool, str)) or
                                  (isinstance(v, (int, float)))):
            o.append(0x11)
            o += amf3_encode(v)
            return
        if v is None:
            o.append(0x05)
        elif v is UNDEFINED:
            o.append(0x06)
        elif isinstance(v, bool):
            o += bytes((0x01, 1 if v else 0))
        elif isinstance(v, (int, float)):
            o.append(0x00)
            o += struct.pack('>d', float(v))
        elif isinstance(v, str):
            b = v.encode('utf-8')
            if len(b) > 0xFFFF:
                o.append(0x0C)
                o += struct.pack('>I', len(b)) + b
            else:
                o.append(0x02)
                o += struct.pack('>H', len(b)) + b
        elif isinstance(v, Typed):
            o.append(0x10)
            self.utf8(v.cls)
            for k, x in list(v.fields.items()) + list(v.dynamic.items()):
                self.utf8(k)
                self.write(x)
            o += b'\x00\x00\x09'
        elif isinstance(v, dict):
            o.append(0x03)
            for k, x in v.items():
                self.utf8(str(k))
                self.write(x)
            o += b'\x00\x00\x09'
        elif isinstance(v, MixedArray):
            o.append(0x08)
            o += struct.pack('>I', len(v.assoc) + len(v.dense))
            for i, x in enumerate(v.dense):
                self.utf8(str(i))
                self.write(x)
            for k, x in v.assoc.items():
                self.utf8(str(k))
                self.write(x)
            o += b'\x00\x00\x09'
        elif isinstance(v, (list, tuple)):
            o.append(0x0A)
            o += struct.pack('>I', len(v))
            for x in v:
                self.write(x)
        elif isinstance(v, AmfDate):
            o.append(0x0B)
            o += struct.pack('>dh', v.ms, 0)
        elif isinstance(v, AmfXml):
            b = v.text.encode('utf-8')
            o.append(0x0F)
            o += struct.pack('>I', len(b)) + b
        else:
            o.append(0x11)
            o += amf3_encode(v)


def amf0_encode(v, avm_plus=False):
    e = Amf0Encoder(avm_plus)
    e.write(v)
    return bytes(e.out)


def amf0_decode_all(data):
    r = Reader(data)
    d = Amf0Decoder(r)
    out = []
    while not r.eof():
        out.append(d.read())
    return out


# ---------------------------------------------------------------- JSON form

# Stands, inside a record's JSON form, for the record itself: {"$self": true}.
_SELF = object()


def _bind_self(record):
    """Puts the record where its fields (or lists in them) hold {"$self": true}, so that it
    goes on the wire as a reference to the enclosing object."""
    def bind(x):
        if x is _SELF:
            return record
        if isinstance(x, list):
            return [bind(i) for i in x]
        return x
    if isinstance(record, Typed):
        record.fields = {k: bind(x) for k, x in record.fields.items()}
    return record


def from_json(v, schema=None):
    """JSON form -> AMF value. {"$class": name, ...} is a typed record (filled from the
    schema when the class is known), {"$double": x} / {"$int": x} force a number type,
    {"$undefined": true}, {"$date": ms}, {"$bytes": base64}, {"$xml": text}, {"$self": true}
    the record that encloses it,
    {"$array": [...], "$assoc": {...}}, {"$raw": {...}} an anonymous object whose keys
    may begin with "$", {"$repeat": [...], "count": n} a list of n entries that cycles through
    the given values (the same objects again, so they travel as references).
    JSON ints are integers, JSON fractions doubles."""
    import base64
    if isinstance(v, list):
        return [from_json(x, schema) for x in v]
    if isinstance(v, dict):
        if '$double' in v:
            x = v['$double']
            return Double(float(x) if not isinstance(x, str) else float(x.replace('NaN', 'nan')))
        if '$int' in v:
            return int(v['$int'])
        if '$undefined' in v:
            return UNDEFINED
        if '$date' in v:
            return AmfDate(v['$date'])
        if '$bytes' in v:
            return base64.b64decode(v['$bytes'])
        if '$xml' in v:
            return AmfXml(v['$xml'])
        if '$array' in v or '$assoc' in v:
            return MixedArray(from_json(v.get('$array', []), schema),
                              {k: from_json(x, schema) for k, x in v.get('$assoc', {}).items()})
        if '$raw' in v:
            return {k: from_json(x, schema) for k, x in v['$raw'].items()}
        if '$repeat' in v:
            items = [from_json(x, schema) for x in v['$repeat']]
            return [items[i % len(items)] for i in range(int(v['count']))] if items else []
        if '$self' in v:
            return _SELF
        if '$class' in v:
            cls = v['$class']
            fields = {k: from_json(x, schema) for k, x in v.items() if not k.startswith('$')}
            if schema is not None and not v.get('$partial'):
                return _bind_self(schema.make(cls, fields))
            return _bind_self(Typed(cls, fields))
        return {k: from_json(x, schema) for k, x in v.items()}
    if isinstance(v, float) and not isinstance(v, Double):
        return Double(v)
    return v


def to_json(v, typed_numbers=False, _seen=None):
    """AMF value -> JSON form (the inverse of from_json). With typed_numbers every double
    is written {"$double": x}, so a reader that keeps no int/double distinction can tell."""
    import base64
    if _seen is None:
        _seen = set()
    if isinstance(v, (list, tuple, dict, Typed, MixedArray, Vector, AmfDictionary, Externalizable)):
        if id(v) in _seen:
            return {'$cycle': True}
        _seen = _seen | {id(v)}
    rec = lambda x: to_json(x, typed_numbers, _seen)
    if v is UNDEFINED:
        return {'$undefined': True}
    if v is None or isinstance(v, (bool, str)):
        return v
    if isinstance(v, float):
        if math.isnan(v) or math.isinf(v):
            return {'$double': repr(float(v)).replace('nan', 'NaN').replace('inf', 'Infinity')}
        return {'$double': float(v)} if typed_numbers else float(v)
    if isinstance(v, int):
        return v
    if isinstance(v, (bytes, bytearray)):
        return {'$bytes': base64.b64encode(bytes(v)).decode('ascii')}
    if isinstance(v, AmfDate):
        return {'$date': v.ms}
    if isinstance(v, AmfXml):
        return {'$xml': v.text}
    if isinstance(v, Typed):
        d = {'$class': v.cls}
        for k, x in list(v.fields.items()) + list(v.dynamic.items()):
            d[k] = rec(x)
        return d
    if isinstance(v, MixedArray):
        return {'$array': [rec(x) for x in v.dense], '$assoc': {k: rec(x) for k, x in v.assoc.items()}}
    if isinstance(v, (list, tuple)):
        return [rec(x) for x in v]
    if isinstance(v, Vector):
        return {'$vector': v.kind, 'items': [rec(x) for x in v.items]}
    if isinstance(v, AmfDictionary):
        return {'$dictionary': [[rec(k), rec(x)] for k, x in v.pairs]}
    if isinstance(v, Externalizable):
        return {'$externalizable': v.cls, 'value': rec(v.value)}
    if isinstance(v, dict):
        if any(str(k).startswith('$') for k in v):
            return {'$raw': {str(k): rec(x) for k, x in v.items()}}
        return {str(k): rec(x) for k, x in v.items()}
    return repr(v)
