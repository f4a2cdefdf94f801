#!/usr/bin/env python3
"""Packs written from docs/packs.md alone, played by the program.

The page's own script ("Writing a pack") is taken from the page and run as it stands: its first
block writes every pack here, its second block (the page's example) is run in a folder laid out as
the example says. The constants the page gives in prose (the "pf3" table, the position of a
Windows program's base) are read from the page too, so the page and these games cannot drift
apart. Each game is a Shift_JIS game whose "system.ini", script and picture (in a folder, under a
Japanese name) come from its packs; the program plays it headless and writes a screenshot, which
must show the picture's colour.

    pack-layout-test.py PROGRAM docs/packs.md
"""
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import traceback
import zipfile
import zlib

PROGRAM = os.path.abspath(sys.argv[1])
PAGE = open(sys.argv[2], encoding="utf-8").read()

BLUE, RED, GREEN = (0x33, 0x66, 0x99), (0x99, 0x33, 0x33), (0x33, 0x99, 0x33)


def code_blocks(heading):
    """The indented code blocks of the page's section under heading, in order."""
    section = PAGE.split("\n" + heading + "\n", 1)[1]
    section = re.split(r"\n#{1,3} ", section, maxsplit=1)[0]
    blocks, current = [], None
    for line in section.split("\n"):
        if line.startswith("    ") or (current is not None and line == ""):
            if current is None:
                current = []
            current.append(line[4:])
        elif current is not None:
            blocks.append("\n".join(current).strip("\n") + "\n")
            current = None
    if current is not None:
        blocks.append("\n".join(current).strip("\n") + "\n")
    return blocks


WRITER, EXAMPLE = code_blocks("## Writing a pack")
page = {}
exec(WRITER, page)
build_pack, append_to_program, folder_entries = page["build_pack"], page["append_to_program"], page["folder_entries"]

# The table printed in the layout is the one the script combines with.
printed_table = code_blocks("### \"pf1\", \"pf2\" and \"pf3\": an index")[0]
assert bytes.fromhex(printed_table) == page["PF3_TABLE"], "the page's two pf3 tables differ"
WINDOWS_BASE_AT = int(re.search(r"may instead hold B at position (\d+)", PAGE).group(1))


def png(width, height, rgb):
    """A PNG of one colour, 24 bits a pixel."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def png_colours(path):
    """The size of an 8-bit RGB or RGBA PNG and the set of its pixels' colours."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path + " is no PNG"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour_type in (2, 6) and interlace == 0, body
        elif kind == b"IDAT":
            idat += body
    channels = 3 if colour_type == 2 else 4
    stride = width * channels
    raw = zlib.decompress(idat)
    previous, colours = bytearray(stride), set()
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        colours.update(tuple(line[x:x + 3]) for x in range(0, stride, channels))
        previous = line
    return width, height, colours


SYSTEM_INI = b"[WINDOWS]\r\nWIDTH=64\r\nHEIGHT=48\r\nFORCE_SOFTWARE_RENDER=1\r\nDEBUG_MODE=1\r\nDEBUG_LEVEL=2\r\n"


def scenario(marker):
    """A Shift_JIS script that says where it was read from, then shows the picture and takes a shot."""
    return ("[lua]\nio.write(\"%s\")\n[/lua]\n[lyc id=bg file=image/背景.png]\n[trans type=0]\n[takess]\n"
            "[savess file=shot]\n" % marker).encode("cp932")


def entries(marker, colour=BLUE):
    """The packed files of a game: "system.ini", "main.iet" and a picture in a folder."""
    return [(b"system.ini", SYSTEM_INI), (b"main.iet", scenario(marker)),
            ("image\\背景.png".encode("cp932"), png(64, 48, colour))]


class Game:
    """A game folder in a fresh temporary directory, played by the program headless."""

    def __init__(self, root):
        self.root = root
        self.dir = os.path.join(root, "game")
        self.home = os.path.join(root, "home")
        self.bin = os.path.join(root, "bin")
        for folder in (self.dir, self.home, self.bin):
            os.makedirs(folder)
        # Dialog and opener helpers that only fail, whatever the machine has installed.
        for helper in ("zenity", "kdialog", "xmessage", "xdg-open"):
            path = os.path.join(self.bin, helper)
            with open(path, "w") as script:
                script.write("#!/bin/sh\nexit 1\n")
            os.chmod(path, 0o755)

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as target:
            target.write(data)
        return path

    def play(self, program=PROGRAM):
        environment = {name: value for name, value in os.environ.items()
                       if name not in ("DISPLAY", "WAYLAND_DISPLAY") and not name.startswith(("XDG_", "SDL_"))}
        environment.update(SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy", LIBGL_ALWAYS_SOFTWARE="1",
                           HOME=self.home, PATH=self.bin + ":" + environment.get("PATH", "/usr/bin:/bin"))
        return subprocess.run([program], cwd=self.dir, env=environment, capture_output=True, timeout=60)

    def expect_played(self, marker, colour=BLUE, program=PROGRAM):
        """The program read the script and system.ini from the packs and showed the picture."""
        result = self.play(program)
        output = result.stdout.decode("cp932", "replace")
        assert result.returncode == 0, "status %d\n%s\n%s" % (result.returncode, output,
                                                              result.stderr.decode("utf-8", "replace"))
        assert output == marker, "stdout: %r" % output
        width, height, colours = png_colours(os.path.join(self.dir, "shot.png"))
        assert (width, height) == (64, 48), "the screen of the packed system.ini: %dx%d" % (width, height)
        assert colours == {colour}, "the screen shows %s" % sorted(colours)


def pack_names(data):
    """The names of the entries of a pf1 to pf3 pack that begins the file, read by the page's tables."""
    magic, size = data[:3], struct.unpack("<I", data[3:7])[0]
    index = data[7:7 + size]
    if magic == b"pf3":
        index = bytes(byte ^ page["PF3_TABLE"][i % 20] for i, byte in enumerate(index))
    u32 = lambda at: struct.unpack("<I", index[at:at + 4])[0]
    at = 4 + 8 * u32(0)
    count, at, names = u32(at), at + 4, []
    for _ in range(count):
        length = u32(at)
        names.append(index[at + 4:at + 4 + length])
        at += 4 + length
        at += 8 if magic == b"pf1" else 4 + u32(at)
    return names


def the_pages_example(root):
    """The page's own example, run where its folders stand: a pf3 root pack and a patch volume.
    The folder holds a full-screen video and a plug-in too, which no pack serves: they stay out."""
    game = Game(root)
    files = os.path.join(root, "mygame-files")
    loose = [("movie/opening.mp4", b"\0\0\0\x18ftypmp42 a video"), ("movie/ED.AVI", b"RIFF a video"),
             ("plugin/tide.so", b"\x7FELF a plug-in")]
    for name, data in entries("the page's example") + [(name.encode(), data) for name, data in loose]:
        path = os.path.join(files, *name.decode("cp932").replace("/", "\\").split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as target:
            target.write(data)
    os.makedirs(os.path.join(root, "patch-files", "image"))
    with open(os.path.join(root, "patch-files", "image", "背景.png"), "wb") as target:
        target.write(png(64, 48, RED))
    os.symlink(game.dir, os.path.join(root, "mygame"))
    here = os.getcwd()
    os.chdir(root)
    try:
        exec(EXAMPLE, dict(page))
    finally:
        os.chdir(here)
    packed = open(os.path.join(game.dir, "root.pfs"), "rb").read()
    assert packed[:3] == b"pf3"
    assert sorted(pack_names(packed)) == sorted(name for name, _ in entries("")), pack_names(packed)
    game.expect_played("the page's example", RED)


def each_form_as_root_pfs(root):
    for number, magic in enumerate((b"pf0", b"pf1", b"pf2", b"pf3")):
        game = Game(os.path.join(root, str(number)))
        game.write("root.pfs", build_pack(entries(magic.decode()), magic))
        game.expect_played(magic.decode())


def patch_volumes(root):
    """Volumes in other forms: the highest that holds a name wins, the pack keeps the rest."""
    game = Game(root)
    game.write("root.pfs", build_pack(entries("root.pfs", BLUE), b"pf1"))
    game.write("root.pfs.000", build_pack(entries("root.pfs.000", RED)[1:], b"pf0"))
    game.write("root.pfs.002", build_pack(entries("root.pfs.002", GREEN)[2:], b"pf3"))
    game.expect_played("root.pfs.000", GREEN)


def a_pack_named_after_the_program(root):
    game = Game(root)
    os.symlink(PROGRAM, os.path.join(game.dir, "novel"))
    game.write("novel.pfs", build_pack(entries("novel.pfs"), b"pf2"))
    game.expect_played("novel.pfs", program="./novel")


def a_pack_appended_to_the_program(root):
    """"pf0" counts its positions from the pack's start, "pf3" from the file's."""
    program = open(PROGRAM, "rb").read()
    for number, magic in enumerate((b"pf0", b"pf3")):
        game = Game(os.path.join(root, str(number)))
        path = game.write("novel", append_to_program(program, entries("appended " + magic.decode()), magic))
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        game.expect_played("appended " + magic.decode(), program="./novel")


def positions_counted_from_the_pack_are_refused(root):
    """"pf1" to "pf3" appended to the program count from the file: counted from the pack, the
    positions would read the program's own bytes. Such a pack is refused: the game does not start,
    and the log (from a loose "system.ini") names the pack's file. Beside it, the same pack counted
    from the file plays."""
    program = open(PROGRAM, "rb").read()
    for number, magic in enumerate((b"pf1", b"pf2", b"pf3")):
        game = Game(os.path.join(root, str(number)))
        wrong = program + build_pack(entries("from the pack"), magic, 0) + page["u32"](len(program))
        path = game.write("novel", wrong)
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        game.write("system.ini", SYSTEM_INI)
        result = game.play("./novel")
        output = result.stdout.decode("utf-8", "replace")
        report = result.stderr.decode("utf-8", "replace")
        assert result.returncode == 1, "status %d\n%s\n%s" % (result.returncode, output, report)
        assert output == "パックファイルが壊れているため、読み込みません file:%s\n" % path, "stdout: %r" % output
        assert "起動スクリプトの読み込みに失敗しました。" in report, report
        assert "パックファイルパス: %s <OK>\n" % path in report, report

        game.write("novel", append_to_program(program, entries("from the file"), magic))
        game.expect_played("from the file", program="./novel")


def patch_volumes_of_a_program_with_an_extension(root):
    """The volumes of the root pack are named after its file, as the page's table gives them: the
    program "novel.bin" with a pack appended reads "novel.bin.000", never "novel.000"; beside the
    program "novel.bin", "novel.pfs" has "novel.pfs.000"."""
    program = open(PROGRAM, "rb").read()
    game = Game(os.path.join(root, "appended"))
    path = game.write("novel.bin", append_to_program(program, entries("appended", BLUE)[:2], b"pf2"))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    game.write("novel.bin.000", build_pack(entries("", RED)[2:], b"pf1"))
    game.write("novel.000", build_pack(entries("novel.000", GREEN)[1:], b"pf1"))
    game.expect_played("appended", RED, program="./novel.bin")

    game = Game(os.path.join(root, "named"))
    os.symlink(PROGRAM, os.path.join(game.dir, "novel.bin"))
    game.write("novel.pfs", build_pack(entries("novel.pfs", BLUE)[:2], b"pf2"))
    game.write("novel.pfs.000", build_pack(entries("", RED)[2:], b"pf0"))
    game.write("novel.bin.000", build_pack(entries("novel.bin.000", GREEN)[1:], b"pf1"))
    game.expect_played("novel.pfs", RED, program="./novel.bin")


def a_pack_appended_to_a_windows_program(root):
    """A Windows program read as root.pfs: its base at position 28, or else in the trailer."""
    image = bytearray(64)
    image[0:2] = b"MZ"
    game = Game(os.path.join(root, "trailer"))
    game.write("root.pfs", append_to_program(bytes(image), entries("windows, trailer"), b"pf1"))
    game.expect_played("windows, trailer")

    image[WINDOWS_BASE_AT:WINDOWS_BASE_AT + 4] = struct.pack("<I", len(image))
    game = Game(os.path.join(root, "header"))
    game.write("root.pfs", bytes(image) + build_pack(entries("windows, header"), b"pf0", len(image)))
    game.expect_played("windows, header")


def a_pack_named_after_a_folder(root):
    game = Game(root)
    packed = entries("")
    packed[1] = (b"main.iet", b"[jump file=data/ch2.iet]\n")
    game.write("root.pfs", build_pack(packed))
    game.write("data.pfs", build_pack([(b"ch2.iet", scenario("data.pfs"))], b"pf1"))
    game.expect_played("data.pfs")


def a_zip_named_root_pfs_opens_and_serves_nothing(root):
    """The report's <OK> tells that the file opens, not that it is a pack."""
    game = Game(root)
    game.write("system.ini", SYSTEM_INI)
    path = os.path.join(game.dir, "root.pfs")
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("main.iet", scenario("zip"))
    result = game.play()
    report = result.stderr.decode("utf-8", "replace")
    assert result.returncode == 1, "status %d" % result.returncode
    assert result.stdout == b"", result.stdout
    assert "パックファイルパス: %s <OK>\nパッチファイル状況: \n" % path in report, report


CASES = [the_pages_example, each_form_as_root_pfs, patch_volumes, a_pack_named_after_the_program,
         a_pack_appended_to_the_program, positions_counted_from_the_pack_are_refused,
         patch_volumes_of_a_program_with_an_extension, a_pack_appended_to_a_windows_program,
         a_pack_named_after_a_folder, a_zip_named_root_pfs_opens_and_serves_nothing]

failed = 0
for case in CASES:
    root = tempfile.mkdtemp(prefix="pack-layout-")
    try:
        case(root)
        print("ok     " + case.__name__)
    except Exception:
        failed += 1
        print("FAILED " + case.__name__)
        traceback.print_exc(file=sys.stdout)
    finally:
        shutil.rmtree(root, ignore_errors=True)
sys.exit(1 if failed else 0)
