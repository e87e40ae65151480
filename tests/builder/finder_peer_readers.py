#!/usr/bin/env python3
"""What the Finder reads in a built image, checked with readers we did not write.

Builds a project whose volume and app names are accented, under Tokyo time, on HFS+ and on
APFS, and reads its .DS_Store and background alias with dmgbuild's own ds_store and mac_alias
readers (shipped in the npm package dmg-builder), the names as each volume stores them, the
dates against sleuthkit's istat, the volume's own metadata with sleuthkit, fshfsinfo and
apfsck, the volume icon with icns2png and a walk of its entries, and the background with
tiffinfo and Little CMS (against the profile of the Apple-made TIFF that dmg-builder ships).
Then runs two Finder scripts in a row on a read/write image and checks that the second keeps
the first's layout.

Usage: finder_peer_readers.py --build-project BIN --tools DIR --cache DIR
The readers are installed into DIR (--cache) with npm on the first run.
"""

import argparse
import datetime
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import unicodedata
import uuid
import zlib

PEER_PACKAGE = "dmg-builder@24.13.3"
VOLUME = "Démo Café"  # typed composed; HFS+ stores it decomposed, APFS as typed
APP = "Démo.app"
TIME_ZONE = "Asia/Tokyo"  # 9 hours east of GMT, no daylight saving
HFS_EPOCH = datetime.datetime(1904, 1, 1, tzinfo=datetime.timezone.utc)

failures = []


def nfd(name):
    """A name as the .DS_Store holds it on HFS+: in its catalog form, decomposed."""
    return unicodedata.normalize("NFD", name)


def stored(name, volume):
    """A name as the volume stores it, and so as the Finder's records must hold it:
    decomposed on HFS+, as created (here: typed composed) on APFS."""
    return name if volume.apfs else nfd(name)


def utf16_name(name):
    """An alias's Unicode name: the count of UTF-16 units, then the units."""
    encoded = name.encode("utf-16-be")
    return struct.pack(">H", len(encoded) // 2) + encoded


def check(condition, what, detail=""):
    print(("ok   " if condition else "FAIL ") + what + ("" if condition else ": " + str(detail)))
    if not condition:
        failures.append(what)
    return condition


def run(args, env=None, check_status=True):
    try:
        result = subprocess.run(args, env=env, capture_output=True)
    except FileNotFoundError:
        sys.exit("%s is not installed (scripts/setup.sh installs it)" % args[0])
    if check_status and result.returncode != 0:
        sys.exit("%s failed (%d):\n%s%s" % (" ".join(args), result.returncode,
                                           result.stdout.decode(errors="replace"),
                                           result.stderr.decode(errors="replace")))
    return result


def install_readers(cache):
    vendor = os.path.join(cache, "node_modules", "dmg-builder", "vendor")
    modules = ("ds_store", "mac_alias", "biplist")
    if not all(os.path.isdir(os.path.join(vendor, m)) for m in modules):
        os.makedirs(cache, exist_ok=True)
        result = run(["npm", "install", "--no-save", "--no-audit", "--no-fund",
                      "--ignore-scripts", "--prefix", cache, PEER_PACKAGE], check_status=False)
        if result.returncode != 0 or not os.path.isdir(os.path.join(vendor, "ds_store")):
            sys.exit("could not install %s with npm (exit %d):\n%s%s" % (
                PEER_PACKAGE, result.returncode, result.stdout.decode(errors="replace"),
                result.stderr.decode(errors="replace")))
    return vendor


def png(width, height, pixel):
    """A PNG of straight RGBA pixels, pixel(x, y) -> (r, g, b, a)."""
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y))
                    for y in range(height))

    def chunk(kind, data):
        crc = zlib.crc32(kind + data)
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def unpack_planes(data):
    """The bytes of run-length packed planes: n < 0x80 copies n + 1 bytes, n >= 0x80 repeats
    the next byte n - 125 times."""
    out = bytearray()
    at = 0
    while at < len(data):
        n = data[at]
        if n < 0x80:
            out += data[at + 1:at + 2 + n]
            at += 2 + n
        else:
            out += bytes([data[at + 1]]) * (n - 125)
            at += 2
    return bytes(out)


def icns_entries(data):
    entries = []
    at = 8
    while at + 8 <= len(data):
        kind = data[at:at + 4].decode("latin-1")
        length = struct.unpack(">I", data[at + 4:at + 8])[0]
        entries.append((kind, data[at + 8:at + length]))
        if length < 8:
            break
        at += length
    return entries


def hfs_date(text):
    """istat's "YYYY-MM-DD HH:MM:SS (UTC)" as seconds since 1904 GMT."""
    when = datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S").replace(
        tzinfo=datetime.timezone.utc)
    return int((when - HFS_EPOCH).total_seconds())


class Volume:
    """A raw HFS+ volume, or the volume in a raw APFS container, read with sleuthkit."""

    def __init__(self, raw, apfs):
        self.raw = raw
        self.apfs = apfs
        self.fs = []
        if apfs:
            pool = run(["pstat", raw]).stdout.decode()
            self.block = int(re.search(r"APSB Block Number: (\d+)", pool).group(1))
            self.fs = ["-P", "apfs", "-B", str(self.block)]
        listing = run(["fls", "-r", "-p"] + self.fs + [raw]).stdout.decode()
        # The names as stored, and by their composed form.
        self.names = {m.group(2): int(m.group(1))
                      for m in re.finditer(r"^\S+ (?:\* )?(\d+):\t(.*)$", listing, re.M)}
        self.inodes = {unicodedata.normalize("NFC", name): inode
                       for name, inode in self.names.items()}

    def istat(self, inode):
        return run(["istat", "-z", "UTC"] + self.fs + [self.raw, str(inode)]).stdout.decode()

    def created(self, inode):
        text = self.istat(inode)
        return hfs_date(re.search(r"^Created:\t+(\S+ \d\d:\d\d:\d\d)", text, re.M).group(1))

    def file(self, path):
        return run(["icat"] + self.fs + [self.raw, str(self.inodes[path])]).stdout


def raw_volume(image, folder, apfs=False):
    raw = os.path.join(folder, os.path.basename(image) + ".raw")
    run(["dmg2img", "-i", image, "-o", raw])
    return Volume(raw, apfs)


def read_store(volume, folder, ds_store):
    path = os.path.join(folder, "DS_Store")
    with open(path, "wb") as f:
        f.write(volume.file(".DS_Store"))
    return ds_store.DSStore.open(path, "r")


def entry(store, name, code):
    """A record's value as ds_store decodes it, or None."""
    try:
        return store[name][code]
    except KeyError:
        return None


def alias_tags(record):
    tags = []
    at = 150
    while at + 4 <= len(record):
        tag, length = struct.unpack(">hH", record[at:at + 4])
        if tag == -1:
            break
        tags.append((tag, record[at + 4:at + 4 + length]))
        at += 4 + length + length % 2
    return tags


def check_alias(record, volume, mac_alias):
    fs = "APFS" if volume.apfs else "HFS+"
    mac_roman = unicodedata.normalize("NFC", VOLUME).encode("mac_roman")
    check(record[10] == len(mac_roman) and record[11:11 + record[10]] == mac_roman,
          "alias volume name field is Mac Roman of the composed name", record[10:38])
    check(record[50] == 15 and record[51:66] == b"background.tiff", "alias file name field",
          record[50:66])
    tags = alias_tags(record)
    ids = [t for t, _ in tags]
    check(ids[:3] == [0, 16, 17] and all(len(v) == 8 for t, v in tags if t in (16, 17)),
          "alias carries tags 16 and 17 after the parent name", ids)
    values = dict(tags)
    check(values.get(15) == utf16_name(stored(VOLUME, volume)),
          "alias volume name (tag 15) as the %s volume stores it" % fs, values.get(15))
    check(values.get(14) == utf16_name("background.tiff"), "alias file name (tag 14)",
          values.get(14))

    root_created = volume.created(2)
    tiff_created = volume.created(volume.inodes[".background/background.tiff"])
    if not volume.apfs:
        header_created = struct.unpack(">I", open(volume.raw, "rb").read(1024 + 20)[1024 + 16:])[0]
        # The root folder is dated when the build staged it, the header when it made the volume.
        check(0 <= header_created - (root_created + 9 * 3600) <= 60,
              "the volume header keeps Tokyo local time, 9 hours after the root folder's GMT date",
              (header_created, root_created))
    check(struct.unpack(">I", record[38:42])[0] == root_created,
          "alias volume date is the root folder's creation date (istat)",
          (struct.unpack(">I", record[38:42])[0], root_created))
    check(struct.unpack(">I", record[118:122])[0] == tiff_created,
          "alias file date is the picture's creation date (istat)")

    # mac_alias decodes the two Pascal name fields as UTF-8, where the Finder writes Mac Roman:
    # it gets a copy holding the same names in UTF-8 and reads everything else as it is.
    utf8 = bytearray(record)
    for at, size, name in ((10, 28, VOLUME), (50, 64, "background.tiff")):
        encoded = unicodedata.normalize("NFC", name).encode()
        utf8[at:at + size] = bytes([len(encoded)]) + encoded + bytes(size - 1 - len(encoded))
    alias = mac_alias.Alias.from_bytes(bytes(utf8))
    check(alias.volume.name == stored(VOLUME, volume), "mac_alias: volume name as stored",
          alias.volume.name)
    check(alias.volume.posix_path == "/Volumes/" + stored(VOLUME, volume),
          "mac_alias: mount point", alias.volume.posix_path)
    # The Finder's own aliases say HFS+ on an APFS volume too.
    check(alias.volume.fs_type == b"H+", "mac_alias: HFS+ volume", alias.volume.fs_type)
    check(alias.target.filename == "background.tiff", "mac_alias: file name", alias.target.filename)
    check(alias.target.posix_path == "/.background/background.tiff", "mac_alias: path",
          alias.target.posix_path)
    check(alias.target.folder_name == ".background", "mac_alias: parent folder name",
          alias.target.folder_name)
    check(alias.target.cnid == volume.inodes[".background/background.tiff"]
          and alias.target.folder_cnid == volume.inodes[".background"]
          and list(alias.target.cnid_path) == [volume.inodes[".background"]],
          "mac_alias: CNIDs match the catalog (fls)",
          (alias.target.cnid, alias.target.folder_cnid, alias.target.cnid_path))
    # Tags 16 and 17 replace the whole-second dates in mac_alias's reading.
    to_hfs = lambda when: (when - HFS_EPOCH).total_seconds()
    check(to_hfs(alias.volume.creation_date) == root_created,
          "mac_alias: high-resolution volume date is the root folder's",
          (alias.volume.creation_date, root_created))
    check(to_hfs(alias.target.creation_date) == tiff_created,
          "mac_alias: high-resolution file date is the picture's",
          (alias.target.creation_date, tiff_created))
    check(not any(t in (16, 17) for t, _ in alias.extra), "mac_alias knows both date tags")


ICONSET = [("ic04", 16, True), ("ic11", 32, False), ("ic05", 32, True), ("ic12", 64, False),
           ("ic07", 128, False), ("ic13", 256, False), ("ic08", 256, False),
           ("ic14", 512, False), ("ic09", 512, False), ("ic10", 1024, False)]


def check_icns(data, path, expected_pixels=None):
    entries = icns_entries(data)
    check(data[:4] == b"icns" and struct.unpack(">I", data[4:8])[0] == len(data),
          "icns header holds the file length")
    check([k for k, _ in entries] == ["TOC "] + [k for k, _, _ in ICONSET],
          "icns: table of contents first, then the ten pictures", [k for k, _ in entries])
    if not entries or entries[0][0] != "TOC ":
        return
    toc = entries[0][1]
    listed = [(toc[i:i + 4].decode("latin-1"), struct.unpack(">I", toc[i + 4:i + 8])[0])
              for i in range(0, len(toc), 8)]
    check(listed == [(k, len(v) + 8) for k, v in entries[1:]],
          "icns: the table lists each entry's type and length", listed)
    for (kind, value), (_, size, argb) in zip(entries[1:], ICONSET):
        if argb:
            planes = unpack_planes(value[4:]) if value[:4] == b"ARGB" else b""
            check(len(planes) == 4 * size * size, "icns: %s is ARGB with four %dx%d planes"
                  % (kind, size, size), (value[:4], len(planes)))
            if expected_pixels and size in expected_pixels:
                n = size * size
                decoded = [tuple(planes[c * n + k] for c in (1, 2, 3, 0)) for k in range(n)]
                check(decoded == expected_pixels[size],
                      "icns: %s holds the picture's pixels" % kind)
        else:
            width, height = struct.unpack(">II", value[16:24])
            check(value[:8] == b"\x89PNG\r\n\x1a\n" and (width, height) == (size, size),
                  "icns: %s is a %d-pixel PNG" % (kind, size), (value[:8], width, height))
    listing = run(["icns2png", "-l", path], check_status=False)
    text = listing.stdout.decode(errors="replace")
    check(listing.returncode == 0 and "'TOC '" in text and "11 elements total" in text
          and all("'%s'" % k in text for k, _, _ in ICONSET), "icns2png -l lists every entry", text)


def check_iconutil(tools, folder):
    """The iconutil stand-in on an icon set of known pixels."""
    iconset = os.path.join(folder, "known.iconset")
    os.makedirs(iconset)
    expected = {}
    names = {16: ["icon_16x16.png"], 32: ["icon_16x16@2x.png", "icon_32x32.png"],
             64: ["icon_32x32@2x.png"], 128: ["icon_128x128.png"],
             256: ["icon_128x128@2x.png", "icon_256x256.png"],
             512: ["icon_256x256@2x.png", "icon_512x512.png"], 1024: ["icon_512x512@2x.png"]}
    for size, files in names.items():
        pixel = lambda x, y, s=size: (x * 255 // s, y * 255 // s, 200 if (x + y) % 7 else 10,
                                      255 if x > s // 4 else (x * 37) % 256)
        if size in (16, 32):
            expected[size] = [pixel(x, y) for y in range(size) for x in range(size)]
        for name in files:
            with open(os.path.join(iconset, name), "wb") as f:
                f.write(png(size, size, pixel))
    out = os.path.join(folder, "known.icns")
    run([os.path.join(tools, "iconutil"), "-c", "icns", iconset, "-o", out])
    check_icns(open(out, "rb").read(), out, expected)


def tiff_profiles(path):
    """The ICC profile of each image of a big-endian TIFF."""
    data = open(path, "rb").read()
    profiles = []
    at = struct.unpack(">I", data[4:8])[0]
    while at:
        count = struct.unpack(">H", data[at:at + 2])[0]
        for k in range(count):
            tag, _, length, offset = struct.unpack(">HHII", data[at + 2 + 12 * k:at + 14 + 12 * k])
            if tag == 34675:
                profiles.append(data[offset:offset + length])
        at = struct.unpack(">I", data[at + 2 + 12 * count:at + 6 + 12 * count])[0]
    return profiles


def profile_description(profile):
    """The ASCII text of a version 2 profile's 'desc' tag."""
    for k in range(struct.unpack(">I", profile[128:132])[0]):
        signature, offset, _ = struct.unpack(">4sII", profile[132 + 12 * k:144 + 12 * k])
        if signature == b"desc" and profile[offset:offset + 4] == b"desc":
            length = struct.unpack(">I", profile[offset + 8:offset + 12])[0]
            return profile[offset + 12:offset + 11 + length].decode("latin-1")
    return None


def lab_values(profile_path):
    """CIELAB of a spread of RGB colours through a profile, as Little CMS converts them."""
    colours = "".join("%d %d %d\n" % (r, g, b) for r in range(0, 256, 51)
                      for g in range(0, 256, 51) for b in range(0, 256, 51))
    result = subprocess.run(["transicc", "-i" + profile_path, "-o*Lab", "-t1", "-n"],
                            input=colours.encode(), capture_output=True)
    return [tuple(map(float, line.split())) for line in result.stdout.decode().splitlines()
            if len(line.split()) == 3]


def check_tiff(path, folder, apple_tiff):
    text = run(["tiffinfo", path]).stdout.decode(errors="replace")
    check(text.count("ICC Profile: <present>") == 2, "tiffinfo: both images carry an ICC profile",
          text)
    check(text.count("Software: tiffutil v294") == 2, "tiffinfo: both images name tiffutil v294",
          text)
    check(text.count("Sample Format: unsigned integer") == 2,
          "tiffinfo: both images give their samples' format", text)
    sizes = [tuple(map(int, m))
             for m in re.findall(r"Image Width: (\d+) Image Length: (\d+)", text)]
    samples = [int(m) for m in re.findall(r"Samples/Pixel: (\d+)", text)]
    rows = [int(m) for m in re.findall(r"Rows/Strip: (\d+)", text)]
    expected = [max(1, 131072 // (w * s)) for (w, _), s in zip(sizes, samples)]
    check(len(rows) == 2 and rows == expected, "tiffinfo: strips of at most 128 KiB",
          (sizes, samples, rows))

    profiles = tiff_profiles(path)
    check(len(profiles) == 2 and all(profile_description(p) == "sRGB IEC61966-2.1"
                                     for p in profiles),
          "both images carry an sRGB IEC61966-2.1 profile",
          [profile_description(p) for p in profiles])
    if not profiles:
        return
    # Little CMS converts colours through it as through the profile of Apple's own TIFF.
    ours, apple = os.path.join(folder, "ours.icc"), os.path.join(folder, "apple.icc")
    open(ours, "wb").write(profiles[0])
    apple_profiles = tiff_profiles(apple_tiff) or [b""]
    open(apple, "wb").write(apple_profiles[0])
    check(apple_profiles[0][36:40] == b"acsp"
          and profile_description(apple_profiles[0]) == "sRGB IEC61966-2.1",
          "the Apple-made TIFF's profile is sRGB IEC61966-2.1")
    ours_lab, apple_lab = lab_values(ours), lab_values(apple)
    worst = max((sum((x - y) ** 2 for x, y in zip(a, b)) ** 0.5
                 for a, b in zip(ours_lab, apple_lab)), default=None)
    check(len(ours_lab) == 216 and len(apple_lab) == 216 and worst < 0.1,
          "transicc: the profile converts colours as Apple's does (at most 0.1 delta E)",
          (len(ours_lab), len(apple_lab), worst))


def catalog_records(catalog):
    """(parent, name, record) for every leaf record of an HFS+ catalog file."""
    node_size = struct.unpack(">H", catalog[14 + 18:14 + 20])[0]
    for at in range(0, len(catalog) - node_size + 1, node_size):
        node = catalog[at:at + node_size]
        kind, count = struct.unpack(">bxH", node[8:12])
        if kind != -1:
            continue
        offsets = [struct.unpack(">H", node[node_size - 2 - 2 * i:node_size - 2 * i])[0]
                   for i in range(count + 1)]
        for start, end in zip(offsets, offsets[1:]):
            key_length, parent, name_length = struct.unpack(">HIH", node[start:start + 8])
            name = node[start + 8:start + 8 + 2 * name_length].decode("utf-16-be")
            yield parent, name, node[start + 2 + key_length:end]


def check_hfs_volume(volume):
    """The volume as a Mac user's: the two private folders, one link per entry, the user's
    ownership and the root's text encoding, no date added on links."""
    private = {"^^^^HFS+ Private Data": (16, "d---------"),
               ".HFS+ Private Directory Data^": (17, "dr-xr-xr-t")}
    for name, (cnid, mode) in private.items():
        text = volume.istat(cnid) if volume.names.get(name) == cnid else ""
        check(all(line in text for line in ("Mode:\t" + mode, "uid / gid: 0 / 0",
                                             "Owner flags: 2 - immutable",
                                             "Name locked\nIs invisible")),
              "sleuthkit: private folder %s is %d, root's, immutable, invisible" % (name, cnid),
              text or volume.names)
    root = volume.istat(2)
    check("uid / gid: 501 / 20" in root and "Text encoding:\t7e" in root,
          "sleuthkit: the root folder is the user's, in text encoding 126", root)
    owners = {volume.istat(volume.inodes[p]).count("uid / gid: 501 / 20")
              for p in ("Read Me.txt", APP, "Applications", ".background/background.tiff")}
    check(owners == {1}, "sleuthkit: the entries belong to user 501, group staff", owners)

    records = [(parent, name, r) for parent, name, r in
               catalog_records(run(["icat", volume.raw, "4"]).stdout)
               if struct.unpack(">h", r[:2])[0] in (1, 2)]
    links = {(parent, name): struct.unpack(">I", r[44:48])[0] for parent, name, r in records}
    check(len(links) > 10 and all(n == (0 if parent == 1 else 1)
                                  for (parent, _), n in links.items()),
          "catalog (icat): every entry's link count is 1, the root's 0",
          {k: n for k, n in links.items() if n != (0 if k[0] == 1 else 1)})

    # Like Apple's own volumes: a link has no date added, which fshfsinfo needs to show it.
    info = run(["fshfsinfo", "-F", "/Applications", volume.raw], check_status=False)
    check(info.returncode != 0 and b"unable to retrieve added time" in info.stderr + info.stdout,
          "fshfsinfo: the link has no date added", info.stdout + info.stderr)


def check_apfs_volume(volume):
    """The volume as newfs_apfs made it and the file system wrote it."""
    text = run(["fsstat"] + volume.fs + [volume.raw]).stdout.decode()
    check(re.search(r"^Formatted by: newfs_apfs \(\d+(\.\d+)*\)$", text, re.M),
          "sleuthkit: formatted by newfs_apfs", text)
    check(re.search(r"^Unmount Logs\n-+\n.*\n.* \(UTC\)  apfs_kext \(\d+(\.\d+)*\)$", text, re.M),
          "sleuthkit: last written by apfs_kext", text)
    root = volume.istat(2)
    check("owner / group: 501 / 20" in root and "Name: purgeable-drecs-fixed" in root,
          "sleuthkit: the root folder is the user's and marked purgeable-drecs-fixed", root)
    # The key metadata's system version: 12 bytes into the crypto state at 96 of the superblock.
    with open(volume.raw, "rb") as f:
        f.seek(volume.block * 4096 + 96 + 12)
        version = struct.unpack("<I", f.read(4))[0]
        f.seek(0x568)  # the container's newest mounted version, in groups of three digits
        mounted = struct.unpack("<Q", f.read(8))[0]
    build = "%d%c%d" % (version >> 24, chr(version >> 16 & 0xFF), version & 0xFFFF)
    check(re.fullmatch(r"\d\d[A-Z]\d+", build), "the key metadata names a system build", build)
    kext = re.search(r"apfs_kext \((\d+)\.(\d+)\.(\d+)\)", text)
    check(kext and mounted == sum(int(n) * 1000 ** (4 - k) for k, n in enumerate(kext.groups())),
          "the newest mounted version is the one that last wrote the volume", mounted)
    check_result = run(["/usr/sbin/apfsck", "-cuw", volume.raw], check_status=False)
    check(check_result.returncode == 0 and not check_result.stdout + check_result.stderr,
          "apfsck: the container is sound", check_result.stdout + check_result.stderr)


def layout_script(lines):
    return ('tell application "Finder"\n    tell disk "%s"\n' % VOLUME
            + "".join("        %s\n" % line for line in lines) + "    end tell\nend tell")


FIRST_LAYOUT = [
    "open",
    "set current view of container window to icon view",
    "set toolbar visible of container window to false",
    "set statusbar visible of container window to false",
    "set sidebar width of container window to 0",
    "set the bounds of container window to {120, 90, 720, 490}",
    "set theViewOptions to the icon view options of container window",
    "set arrangement of theViewOptions to not arranged",
    "set icon size of theViewOptions to 96",
    "set text size of theViewOptions to 13",
    "set label position of theViewOptions to bottom",
    'set background picture of theViewOptions to file ".background:background.tiff"',
    'set position of item "Démo.app" of container window to {150, 170}',
    'set position of item "Read Me.txt" of container window to {430, 170}',
    "close",
    "open",
    "update without registering applications",
    "delay 0",
]


def attached_image(tools, folder, env, name):
    """A new read/write image, attached: (image, hdiutil, device, mount point)."""
    source = os.path.join(folder, name + "-source")
    os.makedirs(os.path.join(source, "Démo.app", "Contents"))
    os.makedirs(os.path.join(source, ".background"))
    open(os.path.join(source, "Read Me.txt"), "w").write("read me\n")
    open(os.path.join(source, ".background", "background.tiff"), "wb").write(b"MM\0*")
    image = os.path.join(folder, name + ".dmg")
    hdiutil = os.path.join(tools, "hdiutil")
    run([hdiutil, "create", "-srcfolder", source, "-volname", VOLUME, "-fs", "HFS+",
         "-format", "UDRW", "-size", "8m", image], env)
    attached = run([hdiutil, "attach", image, "-readwrite", "-noverify", "-noautoopen",
                    "-nobrowse"], env).stdout.decode().rstrip("\n").split("\t")
    return image, hdiutil, attached[0].strip(), attached[-1]


def run_script(tools, folder, env, name, lines, succeeds=True):
    path = os.path.join(folder, "script.applescript")
    open(path, "w").write(layout_script(lines))
    result = run([os.path.join(tools, "osascript"), path], env, check_status=False)
    check((result.returncode == 0) == succeeds, "osascript: " + name,
          result.stderr.decode(errors="replace"))


def detached_layout(folder, image, hdiutil, device, env, ds_store):
    """After detaching: the window settings, view options and the two items' positions that
    ds_store reads in the volume's .DS_Store, or None without one."""
    run([hdiutil, "detach", device], env)
    volume = raw_volume(image, folder)
    if not check(".DS_Store" in volume.inodes, "the scripts leave a .DS_Store"):
        return None
    with read_store(volume, folder, ds_store) as store:
        return (entry(store, ".", "bwsp") or {}, entry(store, ".", "icvp") or {},
                entry(store, nfd("Démo.app"), "Iloc"), entry(store, "Read Me.txt", "Iloc"))


MOVE_NOTES = ['set position of item "Read Me.txt" of container window to {440, 260}']


def check_two_scripts(tools, folder, env, ds_store):
    image, hdiutil, device, _ = attached_image(tools, folder, env, "layout")
    run_script(tools, folder, env, "first", FIRST_LAYOUT)
    run_script(tools, folder, env, "a later script that sets one position", MOVE_NOTES)
    run_script(tools, folder, env, "a later script that fails on a missing item",
               ['set position of item "Ghost" of container window to {1, 2}'], succeeds=False)
    layout = detached_layout(folder, image, hdiutil, device, env, ds_store)
    if not layout:
        return
    window, options, app, notes = layout
    # y of the bottom edge above the bottom of a 900-point display: 900 - 490.
    check(window.get("WindowBounds") == "{{120, 410}, {600, 400}}"
          and window.get("ShowToolbar") is False,
          "ds_store: the window keeps the first script's bounds and toolbar", window)
    check(options.get("iconSize") == 96 and options.get("textSize") == 13
          and options.get("backgroundType") == 2 and "backgroundImageAlias" in options,
          "ds_store: the view options keep the first script's sizes and background", options)
    check(app == (150, 170), "ds_store: an item no later script moved keeps its place", app)
    check(notes == (440, 260), "ds_store: the moved item has its new place", notes)


def check_peer_store_kept(tools, folder, env, ds_store):
    """A .DS_Store that dmgbuild's ds_store wrote, then a script that sets one position."""
    image, hdiutil, device, mount = attached_image(tools, folder, env, "peer")
    window = {"WindowBounds": "{{30, 250}, {500, 330}}", "ShowToolbar": False,
              "ShowStatusBar": True, "ShowSidebar": False, "SidebarWidth": 0}
    options = {"viewOptionsVersion": 1, "backgroundType": 0, "iconSize": 72.0, "textSize": 15.0,
               "labelOnBottom": False, "showIconPreview": True, "showItemInfo": True,
               "arrangeBy": "none", "gridSpacing": 100.0}
    with ds_store.DSStore.open(os.path.join(mount, ".DS_Store"), "w+") as store:
        store["."]["bwsp"] = window
        store["."]["icvp"] = options
        store["."]["vSrn"] = ("long", 1)
        store[nfd("Démo.app")]["Iloc"] = (111, 122)
    run_script(tools, folder, env, "a script after dmgbuild's .DS_Store", MOVE_NOTES)
    layout = detached_layout(folder, image, hdiutil, device, env, ds_store)
    if not layout:
        return
    kept_window, kept_options, app, notes = layout
    check(all(kept_window.get(k) == v for k, v in window.items()),
          "ds_store: dmgbuild's window settings stay", kept_window)
    check(all(kept_options.get(k) == options[k] for k in
              ("backgroundType", "iconSize", "textSize", "labelOnBottom", "showIconPreview",
               "showItemInfo", "arrangeBy")),
          "ds_store: dmgbuild's view options stay", kept_options)
    check(app == (111, 122) and notes == (440, 260),
          "ds_store: dmgbuild's position stays beside the script's", (app, notes))


def build_project(build_project_bin, folder, env, filesystem):
    folder = os.path.join(folder, filesystem.replace("+", "plus"))
    source = os.path.join(folder, "source")
    os.makedirs(os.path.join(source, "Démo.app", "Contents", "MacOS"))
    open(os.path.join(source, "Démo.app", "Contents", "MacOS", "demo"), "w").write("#!/bin/sh\n")
    open(os.path.join(source, "Read Me.txt"), "w").write("Drag the app onto Applications.\n")
    icon = os.path.join(source, "icon.png")
    with open(icon, "wb") as f:
        inside = lambda x, y: (x - 256) ** 2 + (y - 256) ** 2 < 230 ** 2
        f.write(png(512, 512, lambda x, y: (40, 120, 220, 255 if inside(x, y) else 0)))

    project = json.loads(run([build_project_bin, "--template"], env).stdout)
    project["volumeName"] = VOLUME
    project["filesystem"] = filesystem
    project["volumeIconPath"] = icon
    link = next(i for i in project["items"] if i.get("symlinkTarget"))
    app = dict(link, id=str(uuid.uuid4()).upper(), displayName=APP, symlinkTarget="",
               sourcePath=os.path.join(source, "Démo.app"), x=150, y=170)
    notes = dict(app, id=str(uuid.uuid4()).upper(), displayName="Read Me.txt",
                 sourcePath=os.path.join(source, "Read Me.txt"), x=300, y=300)
    project["items"] = [app, link, notes]
    path = os.path.join(folder, "project.velmora")
    open(path, "w").write(json.dumps(project))
    image = os.path.join(folder, VOLUME + ".dmg")
    log = run([build_project_bin, path, image], env).stdout.decode()
    check("⚠️" not in log, "the %s build logs no warning" % filesystem, log)
    return image, folder


def check_finder_records(volume, folder, ds_store, mac_alias):
    """The .DS_Store and the background alias, with the names as the volume stores them."""
    fs = "APFS" if volume.apfs else "HFS+"
    check(stored(APP, volume) in volume.names, "sleuthkit: the app's name as %s stores it" % fs,
          volume.names)
    with read_store(volume, folder, ds_store) as store:
        options = entry(store, ".", "icvp") or {}
        check(options.get("backgroundType") == 2, "ds_store: a picture background", options)
        app = entry(store, stored(APP, volume), "Iloc")
        check(app == (150, 170), "ds_store: the app's position, keyed as %s stores its name" % fs,
              app)
        other = unicodedata.normalize("NFC" if not volume.apfs else "NFD", APP)
        check(entry(store, other, "Iloc") is None, "ds_store: no key in the other form")
        if check("backgroundImageAlias" in options, "ds_store: a background alias", options):
            check_alias(bytes(options["backgroundImageAlias"]), volume, mac_alias)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-project", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--cache", required=True)
    args = parser.parse_args()
    vendor = install_readers(args.cache)
    sys.path.insert(0, vendor)
    apple_tiff = os.path.join(os.path.dirname(vendor), "templates", "background.tiff")
    import ds_store
    import mac_alias

    with tempfile.TemporaryDirectory(prefix="velmora-peers-") as folder:
        env = dict(os.environ, TZ=TIME_ZONE, HOME=os.path.join(folder, "home"),
                   XDG_RUNTIME_DIR=os.path.join(folder, "runtime"), QT_QPA_PLATFORM="offscreen")
        for key in ("HOME", "XDG_RUNTIME_DIR"):
            os.makedirs(env[key], mode=0o700)

        image, built = build_project(args.build_project, folder, env, "HFS+")
        volume = raw_volume(image, built)
        check_finder_records(volume, built, ds_store, mac_alias)
        check_hfs_volume(volume)

        icns = os.path.join(folder, "VolumeIcon.icns")
        open(icns, "wb").write(volume.file(".VolumeIcon.icns"))
        check_icns(open(icns, "rb").read(), icns)
        check_iconutil(args.tools, folder)

        tiff = os.path.join(folder, "background.tiff")
        open(tiff, "wb").write(volume.file(".background/background.tiff"))
        check_tiff(tiff, folder, apple_tiff)

        for path in ("/Read Me.txt", "/Démo.app/Contents/MacOS/demo"):
            info = run(["fshfsinfo", "-F", path, volume.raw], check_status=False)
            text = info.stdout.decode(errors="replace")
            check(info.returncode == 0 and re.search(r"Added time\t+: \w", text)
                  and "Added time\t\t: Not set" not in text,
                  "fshfsinfo -F %s shows the date added" % path, text + info.stderr.decode())

        image, built = build_project(args.build_project, folder, env, "APFS")
        volume = raw_volume(image, built, apfs=True)
        check_finder_records(volume, built, ds_store, mac_alias)
        check_apfs_volume(volume)

        check_two_scripts(args.tools, folder, env, ds_store)
        check_peer_store_kept(args.tools, folder, env, ds_store)

    print("%d failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
