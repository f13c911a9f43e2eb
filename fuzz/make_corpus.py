#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target: valid and near-valid replies in each target's
input layout (see the comment at the top of each *_fuzz.cpp). Run it again after changing a
layout; the files are committed so CI needs no Python."""

import hashlib
import pathlib
import struct

ROOT = pathlib.Path(__file__).resolve().parent / "corpus"


def crc(data):
    value = 0xFFFF
    for byte in data:
        value ^= byte
        for _ in range(8):
            value = (value >> 1) ^ 0xA001 if value & 1 else value >> 1
    return value


def with_crc(body):
    body = bytes(body)
    value = crc(body)
    return body + bytes([value & 0xFF, value >> 8])


def pieces(*parts):
    """Each part arrives as one piece; a part longer than 255 bytes as several."""
    out = b""
    for part in parts:
        part = bytes(part)
        if not part:
            out += b"\x00"
        while part:
            out += bytes([min(len(part), 255)]) + part[:255]
            part = part[255:]
    return out


def bytewise(data):
    return pieces(*[bytes([b]) for b in data])


def write(target, seeds):
    folder = ROOT / target
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        old.unlink()
    for seed in seeds:
        name = hashlib.sha1(seed).hexdigest()
        (folder / name).write_bytes(seed)


def rtu():
    seeds = []
    for slave in (1,):
        fc03 = with_crc([slave, 0x03, 0x02, 0x00, 0x04])
        fc03_echo = with_crc([slave, 0x03, 0x00, 0x08, 0x00, 0x01])
        fc03_exception = with_crc([slave, 0x83, 0x02])
        fc03_long = with_crc([slave, 0x03, 0x04, 0, 1, 0, 2])
        fc15 = with_crc([slave, 0x0F, 0, 0, 0, 8])
        fc15_echo = with_crc([slave, 0x0F, 0, 0, 0, 8, 1, 5])
        fc15_exception = with_crc([slave, 0x8F, 0x01])
        fc15_quantity = with_crc([slave, 0x0F, 0, 0, 0, 0x10])
        other = with_crc([slave + 1, 0x0F, 0, 0, 0, 8])
        bad_crc = fc15[:-1] + bytes([fc15[-1] ^ 1])
        for op in (0, 2, 4):  # function-03 scanner, its transaction, the scanner into its deadline
            seeds += [
                bytes([slave, op, 8]) + pieces(fc03),
                bytes([slave, op, 8]) + pieces(fc03_echo, fc03),
                bytes([slave, op, 8]) + pieces(fc03_echo + fc03),
                bytes([slave, op, 8]) + bytewise(fc03_echo + fc03),
                bytes([slave, op, 8]) + pieces(b"\x00\xff", b"", fc03),
                bytes([slave, op, 8]) + pieces(fc03_exception),
                bytes([slave, op, 8]) + pieces(fc03_long),
                bytes([slave, op, 8]) + pieces(fc03_echo),
                bytes([slave, op, 8]) + pieces(fc03 + bytes(58)),
            ]
        for op in (1, 3, 5):
            seeds += [
                bytes([slave, op, 5]) + pieces(fc15),
                bytes([slave, op, 5]) + pieces(fc15_echo, fc15),
                bytes([slave, op, 5]) + bytewise(fc15_echo + fc15),
                bytes([slave, op, 5]) + pieces(fc15_exception),
                bytes([slave, op, 5]) + pieces(fc15_quantity),
                bytes([slave, op, 5]) + pieces(other, fc15),
                bytes([slave, op, 5]) + pieces(bad_crc),
                bytes([slave, op, 5]) + pieces(fc15 + bytes(25)),
                bytes([slave, op, 5]) + pieces(bytes(range(256)) * 2 + bytes(100), fc15),
            ]
    seeds.append(bytes([31, 2, 8]) + pieces(with_crc([31, 0x03, 0x02, 0x00, 0x07])))
    seeds.append(bytes([31, 3, 0x80]) + pieces(with_crc([31, 0x0F, 0, 0, 0, 8])))
    seeds.append(bytes([0, 1, 0]) + pieces(with_crc([0, 0x0F, 0, 0, 0, 8])))
    seeds.append(bytes([255, 3, 255]) + pieces(with_crc([255, 0x0F, 0, 0, 0, 8])))
    write("rtu_replies", seeds)


def modbus():
    def header(tid, length, unit=1, protocol=0):
        return struct.pack(">HHHB", tid, protocol, length, unit)

    def reply(op, pdu, tid=1, unit=1, quantity=8, protocol=0, length=None):
        length = len(pdu) + 1 if length is None else length
        return bytes([op, unit]) + struct.pack(">H", tid) + bytes([quantity]) + \
            header(tid, length, unit, protocol) + bytes(pdu)

    seeds = [
        reply(0, [1, 1, 5]), reply(0, [1, 1, 0xFF], tid=65535), reply(0, [1, 2, 5, 0]),
        reply(0, [1, 1]), reply(0, [0x81, 0x02]), reply(0, [0x83]),
        reply(1, [2, 1, 0x81]), reply(1, [2, 1, 0x81], quantity=3), reply(1, [2, 2, 1, 0]),
        reply(2, [3, 6, 0, 1, 1, 0xF6, 0, 1], quantity=3),
        reply(2, [3, 8, 0, 0, 0, 0, 0, 0, 0, 1], quantity=4),
        reply(2, [3, 6, 0, 3, 1, 0xF6, 0, 0], quantity=3), reply(2, [3, 0], quantity=0),
        reply(2, [3, 4, 0, 1, 0, 2], quantity=3), reply(2, [0x83, 0x02], quantity=3),
        reply(3, [0x0F, 0, 0, 0, 8]), reply(3, [0x0F, 0, 0, 0, 7]), reply(3, [0x8F, 0x04]),
        reply(0, [1, 1, 5], tid=2) [:5] + header(1, 4) + bytes([1, 1, 5]),
        reply(0, [1, 1, 5], protocol=1), reply(0, [1, 1, 5], unit=5)[:1] + bytes([5]) +
        reply(0, [1, 1, 5])[2:5] + header(1, 4, unit=0) + bytes([1, 1, 5]),
        reply(0, [1], length=1), reply(0, [1] * 254, length=255), reply(0, [1] * 253, length=254),
        reply(0, [1, 1, 5])[:9],
    ]
    write("modbus_tcp_replies", seeds)


def text():
    good = b"OK MASK=5 IO=OK\r\n"
    seeds = [
        pieces(good), pieces(b"OK MA", b"SK=5 IO=OK\r\n"), bytewise(good),
        pieces(b"OK MASK=3 IO=ERROR\r\n"), pieces(b"OK MASK=5 IO=OK\r\r\n"),
        pieces(b"OK MASK=5 IO=OK\n\n"), pieces(b"OK MASK=5 IO=OK\nOK"), pieces(b"OK\r\n"),
        pieces(b"ERR busy\r\n"), pieces(b"OK MASK=007\r\n"), pieces(b"MASK=5 OK\r\n"),
        pieces(b"OK MASK=256\r\n"), pieces(b"OK INPUT_MASK=5\r\n"), pieces(b"OK MASK=5,IO=OK\r\n"),
        pieces(b"OK\tMASK=5\r\n"), pieces(b"OK MASK=1 MASK=1\r\n"), pieces(b"OK MASK=3 IO=OK IO=OK\r\n"),
        pieces(b"OK MASK=4\r\n"), pieces(b"OK PONG\r\n"),
        pieces(b"OK FW=1.3.0 INPUT_MASK=129 IO=OK UPTIME=12\r\n"),
        pieces(b"OK FW=1.3.0 MASK=255 IO=OK UPTIME=99999999999999999999\r\n"),
        pieces(b"OK MASK=99999999999999999999999 IO=OK\r\n"),
        pieces(b"OK " + b"A" * 4090 + b"\r\n"), pieces(b"OK " + b"A" * 4092 + b"\r\n"),
        pieces(b"OK MASK=5 \xc3\xa9\r\n"), pieces(b"OK MASK=5 IO=OK"), pieces(b"", b"OK MASK=5\n"),
    ]
    write("text_replies", seeds)


def numbers():
    def seed(selector, first, second=b"", value=0, width=2, label=None):
        out = bytes([selector]) + struct.pack(">q", value) + bytes([width & 0xFF])
        if selector >= 128:
            out += bytes([len(label)]) + label
        return out + bytes([len(first)]) + first + second

    seeds = [
        seed(4, b"8"), seed(3, b"07"), seed(8, b"1", b"85"), seed(8, b"1", b"0255"),
        seed(8, b"1", b"256"), seed(8, b"1", b"-1"), seed(8, b"1", b" 5"), seed(8, b"1", b"5.0"),
        seed(8, b"1", b""), seed(3, b"0"), seed(3, b"9"), seed(0, b"x"),
        seed(2, b"8", value=5, width=2), seed(2, b"\xd9\xa3", value=0x1FF), seed(2, b"  -12 ", value=-1),
        seed(1, b"9223372036854775807", b"9223372036854775808", value=-(2**63), width=3),
        seed(1, b"-9223372036854775808", b"-9223372036854775809", value=2**63 - 1, width=20),
        seed(1, b"18446744073709551615", b"18446744073709551616", width=-5),
        seed(1, b"000000000000000000000000000000256", b"+", width=0),
        seed(1, b"\t+42\n", b"1 2"),
        seed(128, b"1", b"0", label="Probar conexion".encode()),
        seed(129, b"x", b"", label="Probar conexión".encode()),
        seed(130, b"8", b"", label="Consultar una entrada".encode()),
        seed(131, b"8", b"85", label="Activar un rele".encode()),
        seed(132, b"1", b"1", label=b"Nada"),
    ]
    write("numbers_and_commands", seeds)


def text_client():
    # Operation byte (low bits: 0 STATUS, 1 mask read, 2 write, 3 check, 4 PING; 0x08 a second
    # operation; 0x10 the card closes after its last piece), mask byte, then the pieces.
    status = b"OK MASK=5 IO=OK\r\n"
    seeds = [
        bytes([0, 0]) + pieces(status),
        bytes([1, 0]) + bytewise(status),
        bytes([2, 6]) + pieces(b"OK MASK=6\r\n"),
        bytes([2, 6]) + pieces(b"OK MASK=7\r\n"),
        bytes([3, 5]) + pieces(b"OK MASK=5 ", b"IO=OK\r\n"),
        bytes([4, 0]) + pieces(b"OK PONG\n"),
        bytes([0x0A, 3, 3, 3]) + pieces(b"OK MASK=3\r\nOK MASK=3 IO=OK\r\n"),
        bytes([0x0A, 3, 3, 3]) + pieces(b"OK MASK=3\r\n", b"", b"OK MASK=3 IO=OK\r\n"),
        bytes([0x12, 9]) + pieces(b"OK MAS"),
        bytes([2, 9]) + pieces(b"ERR BUSY\r\n"),
        bytes([1, 0]) + pieces(b"OK MASK=1 IO=FAULT\r\n"),
    ]
    write("text_client", seeds)


def modbus_tcp_client():
    # Operation byte (low bits: 0 mask read, 1 write, 2 check, 3 status, 4 indicators, 5 inputs;
    # 0x08 a second operation; 0x10 the card closes after its last piece), argument, unit ID, the
    # last transaction ID, then the pieces.
    def reply(tid, unit, pdu):
        return struct.pack(">HHHB", tid, 0, len(pdu) + 1, unit) + bytes(pdu)

    def head(op, argument, unit=1, last=0):
        return bytes([op, argument, unit]) + struct.pack(">H", last)

    seeds = [
        head(0, 0) + pieces(reply(1, 1, [0x01, 1, 0x5A])),
        head(0, 0) + bytewise(reply(1, 1, [0x01, 1, 0x5A])),
        head(1, 0x81) + pieces(reply(1, 1, [0x0F, 0, 0, 0, 8])),
        head(1, 0x81, last=65535) + pieces(reply(1, 1, [0x0F, 0, 0, 0, 8])),
        head(2, 0x22) + pieces(reply(1, 1, [0x01, 1, 0x22])),
        head(3, 0, unit=7) + pieces(reply(1, 7, [0x03, 6, 0, 7, 0x01, 0xF6, 0, 1]),
                                    reply(2, 7, [0x01, 1, 0x03])),
        head(4, 0) + pieces(reply(1, 1, [0x02, 1, 0x81]), reply(2, 1, [0x03, 8, 0, 1, 0, 0, 0, 0, 0, 1])),
        head(5, 0x26) + pieces(reply(1, 1, [0x02, 1, 0x2A])),
        head(0x09, 0x10, last=9) + bytes([0, 0x10]) + pieces(reply(10, 1, [0x0F, 0, 0, 0, 8]),
                                                             reply(11, 1, [0x0F, 0, 0, 0, 8])),
        head(1, 0x10) + pieces(reply(1, 1, [0x8F, 0x04])),
        head(0x10, 0) + pieces(reply(1, 1, [0x01, 1])),
        head(0, 0) + pieces(reply(2, 1, [0x01, 1, 0x5A])),
    ]
    write("modbus_tcp_client", seeds)


def frame_trace():
    def seed(sent, slave, frame, taken=None):
        selector = (1 if sent else 0) | (2 if taken else 0)
        start, size = taken or (0, 0)
        return bytes([selector, slave]) + struct.pack(">HH", start, size) + bytes(frame)

    write_relays = with_crc([1, 0x0F, 0, 0, 0, 8, 1, 0x05])
    confirmation = with_crc([1, 0x0F, 0, 0, 0, 8])
    read_code = with_crc([1, 0x03, 0, 8, 0, 1])
    code = with_crc([1, 0x03, 2, 0, 4])
    seeds = [
        seed(True, 1, write_relays),
        seed(False, 1, write_relays + b"\x00\xff" + confirmation, (12, 8)),
        seed(False, 1, read_code + code, (8, 7)),
        seed(False, 1, with_crc([2, 0x0F, 0, 0, 0, 8]) + with_crc([1, 0x8F, 1])),
        seed(True, 0, with_crc([0, 0x06, 0, 8, 0, 4])),
        seed(True, 1, [0, 7, 0, 0, 0, 6, 1, 0x01, 0, 0, 0, 8]),
        seed(False, 1, [0, 7, 0, 0, 0, 4, 1, 0x01, 1, 0x05]),
        seed(False, 1, [0, 9, 0, 0, 0, 3, 1, 0x83, 2]),
        seed(True, 1, b"STATUS\r\n"),
        seed(False, 1, b"OK MASK=5 IO=OK\r\n"),
        seed(False, 1, b"OK A\tB\x1b\\\x7f\xc3 INPUT_MASK=129\r\r\n"),
        seed(False, 1, b"ERR BUSY\r\n"),
    ]
    write("frame_trace", seeds)


if __name__ == "__main__":
    rtu()
    modbus()
    text()
    numbers()
    text_client()
    modbus_tcp_client()
    frame_trace()
