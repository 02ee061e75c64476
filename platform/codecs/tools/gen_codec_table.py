#!/usr/bin/env python3
"""Generates codec_table.cpp, the catalogue of installed codecs, from the codec reference
document (codecs.md).

    gen_codec_table.py CODECS_MD OUTPUT_CPP

The document's "catalogue" table gives each codec's name, encoders and tag; its "Codec N"
tables give the formats. Every format is checked against the rules of "How each codec's fields
are computed" before anything is written, so a wrong row fails the generation instead of
producing a header that decoders misread.
"""

import re
import sys

# The codec kinds, by the catalogue's encoder names. The kind selects the framing rules the
# encoder core applies (padding, ADTS, the extra silent block).
KINDS = {
    "pcm_u8": "Pcm",
    "adpcm_ima_wav": "ImaAdpcm",
    "adpcm_ms": "MsAdpcm",
    "pcm_alaw": "ALaw",
    "pcm_mulaw": "MuLaw",
    "libgsm_ms": "Gsm",
    "g723_1": "G7231",
    "libmp3lame": "Mp3",
    "libtwolame": "Mp2",
    "wmav1": "Wma1",
    "wmav2": "Wma2",
    "ac3": "Ac3",
    "aac": "Aac",
}

MS_ADPCM_COEFS = "0700" "0001" "0000" "0002" "00ff" "0000" "0000" "c000" "4000" "f000" "0000" "cc01" "30ff" "8801" "18ff"
G7231_EXTRA = "0200ce9a32f7a2aedeac"
MPEG1_RATES = (32000, 44100, 48000)

# The codecs' class ids: one fixed prefix, the codec index in the last byte.
CLSID_PREFIX = "5F3A9C10-7E21-4B8D-9A6E-0F1C2D3E4F"

# Codecs whose segment-parallel encode is the serial encode's equal: (pre-roll, post-roll) in
# encoder frames. AC-3 needs one frame of history for its transform. The ADPCM encoders carry
# only the step size from block to block; four blocks of pre-roll bring it to the serial
# encode's value nearly always (often to identical bytes), and where not, the difference is
# below the codec's own noise. PCM and G.711 keep no state at all: identical bytes.
# (pre-roll, post-roll, segment length in ms, serial by default). PCM and G.711 splice into the
# serial encode's exact bytes, but their encoder costs less than the copying around it: measured
# on a 10-minute source, cutting them made PCM 35 % slower and its memory grow with the length.
SPLICES = {
    "Pcm": (0, 0, 3000, True),
    "ImaAdpcm": (4, 0, 3000, False),
    "MsAdpcm": (4, 0, 3000, False),
    "ALaw": (0, 0, 3000, True),
    "MuLaw": (0, 0, 3000, True),
    "Ac3": (1, 0, 3000, False),
    # TwoLAME and FFmpeg's WMA encoders keep nothing from frame to frame but the last frame's
    # samples (the filterbank's and the transform's overlap): one frame of pre-roll gives the
    # serial encode's bytes (measured with bench/join_quality on three signals, every format).
    "Mp2": (1, 0, 2000, False),
    "Wma1": (1, 0, 2000, False),
    "Wma2": (1, 0, 2000, False),
}

# Codecs whose segment-parallel encode differs from the serial one, offered as separate entries
# after the document's codecs, with the same formats as their serial twin. MP3 can be cut only
# with LAME's bit reservoir off (no frame then borrows bits from a dropped one); AAC comes out
# slightly below its serial encode: its rate control takes seconds to settle in each new
# encoder (and costs CPU until then), so its segments are long and start a second early. (name, twin's index, AVOptions,
# pre-roll, post-roll, segment length in ms)
ALL_CORES_TWINS = [
    ("MPEG Layer-3 (LAME, all cores)", 7, "reservoir=0", 4, 1, 3000),
    ("AAC (ADTS, all cores)", 12, None, 43, 1, 20000),
]


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def parse_catalogue(lines):
    """Rows of the catalogue table: index, name, encoders, tag, format count."""
    codecs = []
    start = lines.index("## The catalogue, in list order")
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        if not line.startswith("|"):
            continue
        c = cells(line)
        if not c[0].isdigit():
            continue
        encoders = re.findall(r"`([a-z0-9_]+)`", c[2])
        codecs.append({
            "index": int(c[0]),
            "name": c[1],
            "encoders": encoders,
            "tag": int(c[3], 16),
            "count": int(c[4]),
        })
    return codecs


def parse_settings(text):
    """`encoder key=value ...` -> encoder name, bit_rate, block_size, strict."""
    words = text.strip("`").split()
    settings = {"encoder": words[0], "bit_rate": 0, "block_size": 0, "strict": None}
    for w in words[1:]:
        key, value = w.split("=")
        if key == "bit_rate":
            settings["bit_rate"] = int(value)
        elif key == "block_size":
            settings["block_size"] = int(value)
        elif key == "strict":
            settings["strict"] = {"unofficial": -1, "experimental": -2}[value]
        else:
            raise ValueError("unknown encoder setting " + w)
    return settings


def parse_formats(lines, codec_index):
    header = re.compile(r"^#### Codec %d: " % codec_index)
    start = next(i for i, l in enumerate(lines) if header.match(l))
    rows = []
    for line in lines[start + 1:]:
        if line.startswith("#### ") or line.startswith("---") or line.startswith("## "):
            break
        if not line.startswith("|"):
            continue
        c = cells(line)
        if not c[0].isdigit():
            continue
        cb = re.match(r"\d+", c[8]).group(0)
        extra = "" if c[9] == "-" else c[9].lower()
        rows.append({
            "index": int(c[0]),
            "label": c[1],
            "tag": int(c[2], 16),
            "channels": int(c[3]),
            "rate": int(c[4]),
            "avg": int(c[5]),
            "align": int(c[6]),
            "bits": int(c[7]),
            "cb": int(cb),
            "extra": bytes.fromhex(extra),
            "settings": parse_settings(c[10]),
        })
    return rows


def le16(v):
    return v.to_bytes(2, "little")


def le32(v):
    return v.to_bytes(4, "little")


def adpcm_align(rate, ch):
    if rate <= 11025:
        return 256 * ch
    if rate <= 22050:
        return 512 * ch
    return 1024 * ch


def wma_frame(version, rate):
    if rate <= 16000:
        return 512
    if rate <= 22050 or (version == 1 and rate == 32000):
        return 1024
    return 2048


def expected(kind, f):
    """The fields the rules give for this format, as a dict (only what the rules fix)."""
    ch, rate, s = f["channels"], f["rate"], f["settings"]
    br = s["bit_rate"]
    e = {}
    if kind == "Pcm":
        bits = 8 if s["encoder"] == "pcm_u8" else 16
        e.update(align=ch * bits // 8, bits=bits, cb=0, extra=b"")
        e["avg"] = rate * e["align"]
    elif kind in ("ImaAdpcm", "MsAdpcm"):
        align = adpcm_align(rate, ch)
        if kind == "ImaAdpcm":
            spb = (align - 4 * ch) * 2 // ch + 1
            extra = le16(spb)
        else:
            spb = (align - 7 * ch) * 2 // ch + 2
            extra = le16(spb) + bytes.fromhex(MS_ADPCM_COEFS)
        e.update(align=align, avg=rate * align // spb, bits=4, cb=len(extra), extra=extra, block_size=align)
    elif kind in ("ALaw", "MuLaw"):
        e.update(align=ch, avg=rate * ch, bits=8, cb=0, extra=b"")
    elif kind == "Gsm":
        e.update(align=65, avg=rate * 65 // 320, bits=0, cb=2, extra=le16(320), channels=1)
    elif kind == "G7231":
        e.update(align=24, avg=800, bits=0, cb=10, extra=bytes.fromhex(G7231_EXTRA), bit_rate=6300,
                 channels=1, rate=8000)
    elif kind == "Mp3":
        k = 144 if rate in MPEG1_RATES else 72
        extra = le16(1) + le32(0) + le16(k * br // rate) + le16(1) + le16(1105)
        e.update(align=1, avg=br // 8, bits=0, cb=12, extra=extra)
    elif kind == "Mp2":
        mode = 1 if ch == 2 else 8
        flags = 0x10 if rate in MPEG1_RATES else 0
        extra = le16(2) + le32(br) + le16(mode) + le16(0) + le16(1) + le16(flags) + le32(0) + le32(0)
        e.update(align=1, avg=br // 8, bits=0, cb=22, extra=extra)
    elif kind in ("Wma1", "Wma2"):
        frame = wma_frame(1 if kind == "Wma1" else 2, rate)
        align = br * frame // (8 * rate)
        if kind == "Wma1":
            extra = le16(frame) + le16(1)
        else:
            extra = le32(frame) + le16(1) + le32(align)
        e.update(align=align, avg=br // 8, bits=16, cb=len(extra), extra=extra)
    elif kind == "Ac3":
        align = 2 if rate == 44100 else br * 1536 // (8 * rate)
        e.update(align=align, avg=br // 8, bits=0, cb=0, extra=b"")
    elif kind == "Aac":
        e.update(align=1, avg=br // 8, bits=0, cb=0, extra=b"")
        if br > 8 * rate:
            raise ValueError("AAC bit rate above 8 x rate")
    return e


def check(codec, kind, f):
    problems = []
    e = expected(kind, f)
    names = {"align": "nBlockAlign", "avg": "nAvgBytesPerSec", "bits": "wBitsPerSample", "cb": "cbSize",
             "extra": "extra bytes", "channels": "nChannels", "rate": "nSamplesPerSec"}
    for key, name in names.items():
        if key in e and f[key] != e[key]:
            got = f[key].hex() if key == "extra" else f[key]
            want = e[key].hex() if key == "extra" else e[key]
            problems.append("%s is %s, the rules give %s" % (name, got, want))
    if f["tag"] != codec["tag"]:
        problems.append("tag 0x%04X differs from the codec's" % f["tag"])
    if f["cb"] != len(f["extra"]):
        problems.append("cbSize %d but %d extra bytes" % (f["cb"], len(f["extra"])))
    s = f["settings"]
    if s["encoder"] not in codec["encoders"]:
        problems.append("encoder %s is not the codec's" % s["encoder"])
    if "block_size" in e and s["block_size"] != e["block_size"]:
        problems.append("block_size %d, nBlockAlign %d" % (s["block_size"], e["block_size"]))
    if kind in ("Mp3", "Mp2", "Wma1", "Wma2", "Ac3", "Aac") and s["bit_rate"] == 0:
        problems.append("no bit_rate")
    if kind == "G7231" and s["bit_rate"] != 6300:
        problems.append("G.723.1 needs bit_rate 6300")
    if kind not in ("Mp3", "Mp2", "Wma1", "Wma2", "Ac3", "Aac", "G7231") and s["bit_rate"] != 0:
        problems.append("a bit_rate for a codec that takes none")
    label = "%s - %d kHz - %d kbps" % ("Mono" if f["channels"] == 1 else "Stereo", f["rate"] // 1000,
                                       f["avg"] * 8 // 1000)
    if f["label"] != label:
        problems.append("label %r, the fields give %r" % (f["label"], label))
    return ["codec %d (%s) format %d: %s" % (codec["index"], codec["name"], f["index"], p) for p in problems]


def settings_for(kind, f):
    """The encoder settings the core applies. strict -1 only where the encoder needs it: GSM
    away from 8 kHz."""
    s = dict(f["settings"])
    if kind == "Gsm":
        s["strict"] = -1 if f["rate"] != 8000 else None
    return s


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def generate(md_text):
    lines = md_text.splitlines()
    codecs = parse_catalogue(lines)
    problems = []
    for c in codecs:
        c["kind"] = KINDS[c["encoders"][0]]
        c["formats"] = parse_formats(lines, c["index"])
        if len(c["formats"]) != c["count"]:
            problems.append("codec %d: %d formats listed, the catalogue says %d" %
                            (c["index"], len(c["formats"]), c["count"]))
        for i, f in enumerate(c["formats"]):
            if f["index"] != i:
                problems.append("codec %d: row %d numbered %d" % (c["index"], i, f["index"]))
            problems += check(c, c["kind"], f)
    if problems:
        raise SystemExit("codec table not generated:\n  " + "\n  ".join(problems))

    out = []
    w = out.append
    w("// The catalogue of installed codecs, in list order. Generated by tools/gen_codec_table.py")
    w("// from the codec reference document; edit the document and regenerate, not this file.")
    w('#include "codecs/codec_table.h"')
    w("")
    w("namespace {")
    w("")
    for c in codecs:
        for i, f in enumerate(c["formats"]):
            if f["extra"]:
                w("constexpr BYTE kExtra%d_%d[] = {%s};" %
                  (c["index"], i, ", ".join("0x%02x" % b for b in f["extra"])))
    w("")
    for c in codecs:
        w("constexpr FormatDescriptor kFormats%d[] = {" % c["index"])
        for i, f in enumerate(c["formats"]):
            s = settings_for(c["kind"], f)
            extra = "{kExtra%d_%d, %d}" % (c["index"], i, len(f["extra"])) if f["extra"] else "{}"
            strict = "kStrictDefault" if s["strict"] is None else str(s["strict"])
            w("    {%s, {0x%04X, %d, %d, %d, %d, %d, %d}, %s, {%s, %d, %d, %s}}," %
              (c_string(f["label"]), f["tag"], f["channels"], f["rate"], f["avg"], f["align"], f["bits"],
               f["cb"], extra, c_string(s["encoder"]), s["bit_rate"], s["block_size"], strict))
        w("};")
    w("")
    entries = []
    for c in codecs:
        splice = SPLICES.get(c["kind"])
        entries.append((c["index"], c["name"], c, None, splice))
    for name, twin, options, pre, post, ms in ALL_CORES_TWINS:
        entries.append((len(entries), name, codecs[twin], options, (pre, post, ms, False)))
    w("constexpr CodecDescriptor kCodecs[] = {")
    for index, name, c, options, splice in entries:
        encoders = ", ".join(c_string(e) for e in c["encoders"])
        clsid = "%s%02X" % (CLSID_PREFIX, index)
        splice_text = ("{true, %d, %d, %d, %s}" % (splice[0], splice[1], splice[2], "true" if splice[3] else "false")
                       if splice else "{false, 0, 0, 0, false}")
        w("    {%d, u%s, {%s}, %d, 0x%04X, CodecKind::%s, GuidFromText(\"%s\"), kFormats%d, %s, %s}," %
          (index, c_string(name), encoders, len(c["encoders"]), c["tag"], c["kind"], clsid,
           c["index"], c_string(options) if options else "nullptr", splice_text))
    w("};")
    w("")
    w("}  // namespace")
    w("")
    w("std::span<const CodecDescriptor> CodecTable() { return kCodecs; }")
    w("")
    return "\n".join(out)


def main(argv):
    if len(argv) != 3:
        raise SystemExit("usage: gen_codec_table.py CODECS_MD OUTPUT_CPP")
    with open(argv[1], encoding="utf-8") as f:
        text = generate(f.read())
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv)
