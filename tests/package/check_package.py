#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Debian package as a user gets it.

    check_package.py build/sondrel_<version>_<arch>.deb

Unpacks the package with dpkg-deb and checks its control fields and
contents, the desktop entry (desktop-file-validate) with its icon and MIME
type, where the menus of GNOME, MATE, LXDE and Xfce file it (their menu data
as Debian ships it, evaluated against the entry), the manual pages against
the cleaner's --help, the changelog and the machine-readable copyright file,
and the cleaner run from the unpacked tree; then lintian --pedantic, which
must report no error, warning, info or pedantic tag that is not explained in
LINTIAN_EXPLAINED. Prints one line per check and "package: N passed, N
failed"; exits 1 when a check failed.

With SONDREL_MAINTAINER set (as scripts/package.sh reads it), the package's
maintainer must be that one.
"""
import gzip
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

import numpy as np
import segyio

# Every file the package installs (directories aside).
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
EXPECTED_FILES = {
    "usr/bin/sondrel",
    "usr/bin/sondrel-clean",
    "usr/bin/sondrel-submit",
    "usr/libexec/sondrel/sondrel-plot",
    "usr/libexec/sondrel/sondrel-shard-job",
    "usr/libexec/sondrel/sondrel-merge",
    "usr/share/applications/sondrel.desktop",
    "usr/share/mime/packages/sondrel.xml",
    "usr/share/icons/hicolor/scalable/apps/sondrel.svg",
    *(f"usr/share/icons/hicolor/{n}x{n}/apps/sondrel.png" for n in ICON_SIZES),
    "usr/share/man/man1/sondrel.1.gz",
    "usr/share/man/man1/sondrel-clean.1.gz",
    "usr/share/man/man1/sondrel-submit.1.gz",
    "usr/share/doc/sondrel/copyright",
    "usr/share/doc/sondrel/changelog.gz",
}


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


class Package:
    def __init__(self, deb, root):
        self.deb = deb
        self.root = root
        self.fields = {}
        key = None
        for line in run(["dpkg-deb", "-f", deb], check=True).stdout.splitlines():
            if line.startswith(" ") and key:
                self.fields[key] += "\n" + line
            else:
                key, _, value = line.partition(":")
                self.fields[key] = value.strip()

    def path(self, relative):
        return os.path.join(self.root, relative)

    def read(self, relative):
        p = self.path(relative)
        opener = gzip.open if p.endswith(".gz") else open
        with opener(p, "rt", encoding="utf-8") as f:
            return f.read()


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


CHECKS = []


def check(fn):
    CHECKS.append(fn)
    return fn


@check
def control_fields(pkg):
    f = pkg.fields
    arch = run(["dpkg", "--print-architecture"], check=True).stdout.strip()
    expect(f.get("Package") == "sondrel", f"Package: {f.get('Package')}")
    expect(f.get("Architecture") == arch, f"Architecture: {f.get('Architecture')}")
    name = f"sondrel_{f.get('Version')}_{arch}.deb"
    expect(os.path.basename(pkg.deb) == name, f"file name {os.path.basename(pkg.deb)}, not {name}")
    expect(f.get("Section") == "science", f"Section: {f.get('Section')}")
    expect(f.get("Priority") == "optional", f"Priority: {f.get('Priority')}")
    expect(re.fullmatch(r"[^<>]+ <[^@<>\s]+@[^@<>\s]+>", f.get("Maintainer", "")), f"Maintainer: {f.get('Maintainer')}")
    synopsis, _, long = f.get("Description", "").partition("\n")
    expect(synopsis and long.strip(), "Description needs a synopsis and a long description")
    depends = [d.strip() for d in f.get("Depends", "").split(",")]
    # Versioned library dependencies come from dpkg-shlibdeps; the platform
    # plugins, which no binary names, are added by hand.
    for wanted in ("libc6 (>= ", "libqt6widgets6 (>= ", "libgsl27 (>= ", "qt6-qpa-plugins", "python3"):
        expect(any(d.startswith(wanted) for d in depends), f"Depends lacks {wanted.strip()}: {f.get('Depends')}")


@check
def contents_and_modes(pkg):
    listing = run(["dpkg-deb", "-c", pkg.deb], check=True).stdout.splitlines()
    files = set()
    for line in listing:
        mode, owner, _size, _date, _time, name = line.split(None, 5)
        name = name.removeprefix("./")
        expect(owner == "root/root", f"{name} is owned by {owner}")
        if mode.startswith("d"):
            expect(mode == "drwxr-xr-x", f"{name}: {mode}")
            continue
        files.add(name)
        wanted = "-rwxr-xr-x" if name.startswith(("usr/bin/", "usr/libexec/")) else "-rw-r--r--"
        expect(mode == wanted, f"{name}: {mode}, not {wanted}")
    expect(files == EXPECTED_FILES,
           f"missing {sorted(EXPECTED_FILES - files)}, unexpected {sorted(files - EXPECTED_FILES)}")


@check
def desktop_entry_icon_and_mime_type(pkg):
    entry = pkg.path("usr/share/applications/sondrel.desktop")
    v = run(["desktop-file-validate", entry])
    # Education and Science are both main categories: GNOME files an entry
    # under Science only when it has both (Science alone lands in Other), and
    # desktop-file-validate hints that a menu with both an Education and a
    # Science submenu (Xfce's) lists it twice. That hint is the only output
    # allowed.
    said = [line for line in v.stdout.splitlines()
            if not re.fullmatch(r'.*: hint: value "[^"]*" for key "Categories" in group "Desktop Entry" '
                                r"contains more than one main category; application might appear more than "
                                r"once in the application menu", line)]
    expect(v.returncode == 0 and not said and not v.stderr.strip(), f"desktop-file-validate: {v.stdout}{v.stderr}")
    keys = dict(line.split("=", 1) for line in pkg.read("usr/share/applications/sondrel.desktop").splitlines()
                if "=" in line)
    exec_words = keys["Exec"].split()
    expect(exec_words[0] == "sondrel" and os.access(pkg.path("usr/bin/sondrel"), os.X_OK),
           f"Exec={keys['Exec']} does not start the packaged window")
    expect("%F" in exec_words, f"Exec={keys['Exec']} takes no files")
    expect({"Education", "Science", "Geoscience"} <= set(keys["Categories"].split(";")),
           f"Categories={keys['Categories']}")

    expect(keys["Icon"] == "sondrel", f"Icon={keys['Icon']}")
    for n in ICON_SIZES:
        with open(pkg.path(f"usr/share/icons/hicolor/{n}x{n}/apps/sondrel.png"), "rb") as f:
            head = f.read(24)
        expect(head[:8] == b"\x89PNG\r\n\x1a\n", f"{n}x{n} icon is not a PNG")
        size = (int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big"))
        expect(size == (n, n), f"the {n}x{n} icon is {size[0]}x{size[1]}")

    ns = {"m": "http://www.freedesktop.org/standards/shared-mime-info"}
    mime = ElementTree.parse(pkg.path("usr/share/mime/packages/sondrel.xml"))
    types = {t.get("type"): t for t in mime.getroot().findall("m:mime-type", ns)}
    for wanted in filter(None, keys["MimeType"].split(";")):
        expect(wanted in types, f"MimeType {wanted} is not defined by the shipped sondrel.xml")
        segy = types[wanted]
        expect(segy.find("m:comment", ns) is not None, f"{wanted} has no name")
        globs = {g.get("pattern") for g in segy.findall("m:glob", ns)}
        expect(globs == {"*.sgy", "*.segy", "*.seg"}, f"{wanted} globs: {sorted(globs)}")


# The menu data of Debian's desktops (each from its own package, listed in
# scripts/install-deps.sh), evaluated as the desktops evaluate them: a submenu
# takes the entries its <Include> rules match and its <Exclude> rules do not;
# one marked <OnlyUnallocated/> (the "Other" ones) takes only what no other
# submenu took.
DESKTOP_MENUS = {
    "GNOME": "/etc/xdg/menus/gnome-applications.menu",  # gnome-menus
    "MATE": "/etc/xdg/menus/mate-applications.menu",  # mate-menus
    "LXDE": "/etc/xdg/menus/lxde-applications.menu",  # lxmenu-data
    "Xfce": "/etc/xdg/menus/xfce-applications.menu",  # libgarcon-common
}


def menu_rule_matches(rule, desktop_id, categories):
    """One matching rule of a menu file (Filename, Category, All, And, Or, Not)."""
    children = [c for c in rule if isinstance(c.tag, str)]
    if rule.tag == "Filename":
        return (rule.text or "").strip() == desktop_id
    if rule.tag == "Category":
        return (rule.text or "").strip() in categories
    if rule.tag == "All":
        return True
    if rule.tag == "And":
        return all(menu_rule_matches(c, desktop_id, categories) for c in children)
    if rule.tag in ("Or", "Include", "Exclude"):
        return any(menu_rule_matches(c, desktop_id, categories) for c in children)
    if rule.tag == "Not":
        return not any(menu_rule_matches(c, desktop_id, categories) for c in children)
    raise ValueError(f"unknown menu rule <{rule.tag}>")


def menu_placements(menu_file, desktop_id, categories):
    """The submenus (as "A > B") of menu_file that list the entry."""
    root = ElementTree.parse(menu_file).getroot()
    claimed, unallocated = [], []

    def walk(menu, path):
        deleted = False
        for c in menu:  # the last of <Deleted/> and <NotDeleted/> counts
            if c.tag in ("Deleted", "NotDeleted"):
                deleted = c.tag == "Deleted"
        if deleted:
            return
        name = (menu.findtext("Name") or "").strip()
        here = f"{path} > {name}" if path else name
        taken = False
        for c in menu:  # Include and Exclude apply in order
            if c.tag == "Include" and menu_rule_matches(c, desktop_id, categories):
                taken = True
            elif c.tag == "Exclude" and menu_rule_matches(c, desktop_id, categories):
                taken = False
        if taken:
            (unallocated if menu.find("OnlyUnallocated") is not None else claimed).append(here)
        for sub in menu.findall("Menu"):
            walk(sub, here)

    walk(root, "")
    return claimed or unallocated


@check
def desktop_entry_in_a_science_or_education_menu(pkg):
    keys = dict(line.split("=", 1) for line in pkg.read("usr/share/applications/sondrel.desktop").splitlines()
                if "=" in line)
    categories = set(filter(None, keys["Categories"].split(";")))
    for desktop, menu_file in DESKTOP_MENUS.items():
        expect(os.path.exists(menu_file), f"{menu_file} is missing (scripts/install-deps.sh installs it)")
        places = menu_placements(menu_file, "sondrel.desktop", categories)
        print(f"    menu: {desktop}: {'; '.join(places) or 'nowhere'}")
        expect(places, f"{desktop}'s menu does not list Sondrel")
        for place in places:
            expect(place.rsplit(" > ", 1)[-1] in ("Science", "Education"),
                   f"{desktop} files Sondrel under {place}, not under Science or Education")


def option_names(text):
    return set(re.findall(r"(?<![\w-])--?[A-Za-z][\w-]*", text))


def roff_section(page, title):
    m = re.search(r"^\.SH \"?" + title + r"\"?\n(.*?)(?=^\.SH |\Z)", page, re.M | re.S)
    expect(m, f"no {title} section")
    return re.sub(r"\\f[BIRP]", "", m.group(1)).replace("\\-", "-")


@check
def manual_pages_match_help(pkg):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
    for program in ("sondrel", "sondrel-clean", "sondrel-submit"):
        page = pkg.path(f"usr/share/man/man1/{program}.1.gz")
        r = run(["man", "--warnings", "-E", "UTF-8", "-l", page], env=env)
        expect(r.returncode == 0 and r.stdout and not r.stderr.strip(), f"{program}.1: {r.stderr}")

    for program in ("sondrel-clean", "sondrel-submit"):
        help_text = run([pkg.path(f"usr/bin/{program}"), "--help"], check=True).stdout
        expect(all(len(line) <= 80 for line in help_text.splitlines()), f"{program} --help has lines over 80 columns")
        expect(not re.search(r"\b(TEXT|FLOAT|UINT|INT)\b|\{false\}", help_text),
               f"{program} --help shows parser type tags")
        # One set of names per option: what its line holds before the two
        # spaces that start the description ("-o, --output-dir=DIR").
        by_option = [option_names(line.strip().split("  ")[0]) for line in help_text.splitlines()
                     if line.startswith("  -")]
        from_help = set().union(*by_option)
        page = pkg.read(f"usr/share/man/man1/{program}.1.gz")
        tags = re.findall(r"^\.TP\n(.*)$", roff_section(page, "OPTIONS"), re.M)
        from_page = set().union(*map(option_names, tags))
        expect(from_help and from_page == from_help,
               f"{program}'s manual page options {sorted(from_page)} but --help has {sorted(from_help)}")
        synopsis = option_names(roff_section(page, "SYNOPSIS"))
        for names in by_option:
            expect(names & synopsis, f"{program}: {sorted(names)} is not in the SYNOPSIS")


@check
def changelog_and_copyright(pkg):
    with tempfile.NamedTemporaryFile("w", suffix=".changelog") as f:
        f.write(pkg.read("usr/share/doc/sondrel/changelog.gz"))
        f.flush()
        top = run(["dpkg-parsechangelog", "-l", f.name, "-S", "Version"], check=True).stdout.strip()
        signed = run(["dpkg-parsechangelog", "-l", f.name, "-S", "Maintainer"], check=True).stdout.strip()
    expect(top == pkg.fields["Version"], f"changelog's latest version {top}, package {pkg.fields['Version']}")
    maintainer = pkg.fields["Maintainer"]
    expect(signed == maintainer, f"the changelog is signed by {signed}, the package's maintainer is {maintainer}")
    wanted = os.environ.get("SONDREL_MAINTAINER")
    expect(not wanted or maintainer == wanted, f"Maintainer: {maintainer}, but SONDREL_MAINTAINER={wanted}")

    # The machine-readable format: paragraphs of fields, a continuation line
    # starts with a space, "." alone stands for an empty line.
    paragraphs = []
    for block in re.split(r"\n\s*\n", pkg.read("usr/share/doc/sondrel/copyright").strip()):
        fields, key = {}, None
        for line in block.splitlines():
            if line.startswith((" ", "\t")) and key:
                fields[key] += "\n" + ("" if line.strip() == "." else line.strip())
            else:
                key, sep, value = line.partition(":")
                expect(sep and key and " " not in key, f"copyright: not a field: {line!r}")
                fields[key] = value.strip()
        paragraphs.append(fields)
    header, *rest = paragraphs
    expect(header.get("Format") == "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
           f"copyright Format: {header.get('Format')}")
    expect(header.get("Upstream-Name") == "Sondrel", f"Upstream-Name: {header.get('Upstream-Name')}")
    expect(header.get("Upstream-Contact") == maintainer,
           f"Upstream-Contact: {header.get('Upstream-Contact')}, Maintainer: {maintainer}")
    files = [p for p in rest if "Files" in p]
    expect([p["Files"] for p in files] == ["*"], f"Files stanzas: {[p['Files'] for p in files]}")
    expect(files[0].get("Copyright") == "2026 The Sondrel developers", f"Copyright: {files[0].get('Copyright')}")
    expect(files[0].get("License") == "GPL-3+", f"License: {files[0].get('License')}")
    licences = {p["License"].split("\n", 1)[0]: p["License"] for p in rest if "Files" not in p and "License" in p}
    text = licences.get("GPL-3+", "")
    expect("either version 3 of the License, or\n(at your option) any later version." in text,
           "no GPL-3+ licence paragraph granting version 3 or later")
    expect('"/usr/share/common-licenses/GPL-3"' in text, "the GPL-3+ paragraph does not point to common-licenses")


@check
def cleaner_runs_from_the_unpacked_tree(pkg):
    cleaner = pkg.path("usr/bin/sondrel-clean")
    r = run([cleaner, "--version"])
    first = r.stdout.splitlines()[0] if r.stdout else ""
    expect(r.returncode == 0 and first == f"sondrel-clean (Sondrel) {pkg.fields['Version']}"
           and "License GPLv3+" in r.stdout, f"--version: {r.returncode} {r.stdout}{r.stderr}")
    with tempfile.TemporaryDirectory() as work:
        data = np.ones((9, 10), dtype=np.float32)
        data[4, 3] = 1e6  # one spike trace
        segyio.tools.from_array(os.path.join(work, "line.sgy"), data, format=5, dt=1000)
        r = run([cleaner, "line.sgy"], cwd=work)
        expect(r.returncode == 0, f"cleaning: {r.returncode} {r.stderr}")
        with segyio.open(os.path.join(work, "line_cln.sgy"), ignore_geometry=True) as f:
            zeroed = [k for k in range(f.tracecount) if not np.any(f.trace[k])]
        expect(zeroed == [4], f"zeroed traces {zeroed}, not [4]")


# Lintian tags that the package keeps, each with the reason it cannot be
# fixed in the packaging. Any other error, warning, info or pedantic tag fails.
LINTIAN_EXPLAINED = {}


@check
def cleaner_plots_with_the_installed_helper(pkg):
    # The unpacked cleaner finds the unpacked sondrel-plot relative to its
    # own place, and the helper draws with no display at all.
    cleaner = pkg.path("usr/bin/sondrel-clean")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    with tempfile.TemporaryDirectory() as work:
        data = np.ones((300, 10), dtype=np.float32)
        data[40, 3] = 1e6
        segyio.tools.from_array(os.path.join(work, "line.sgy"), data, format=5, dt=1000)
        os.mkdir(os.path.join(work, "charts"))
        r = run([cleaner, "--dry-run", "--plot", "charts", "line.sgy"], cwd=work, env=env)
        expect(r.returncode == 0 and not r.stderr, f"--plot: {r.returncode} {r.stderr}")
        with open(os.path.join(work, "charts", "line_peaks.png"), "rb") as f:
            head = f.read(24)
        expect(head[:8] == b"\x89PNG\r\n\x1a\n", "line_peaks.png is not a PNG")
        size = (int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big"))
        expect(size[0] >= 1200 and size[1] >= 600, f"line_peaks.png is {size[0]}x{size[1]}")


@check
def submit_queues_the_installed_job_and_merge_scripts(pkg):
    # sondrel-submit from the unpacked tree, with stand-ins for sbatch and
    # scontrol that record what they are asked: it finds the cleaner beside
    # itself and the job and merge scripts in ../libexec/sondrel, submits
    # the array and then the merge job after it, and returns.
    submit = pkg.path("usr/bin/sondrel-submit")
    with tempfile.TemporaryDirectory() as work:
        fake = os.path.join(work, "fake")
        os.mkdir(fake)
        calls = os.path.join(work, "calls")
        for tool, body in (("sbatch", 'echo "$*" >> "$CALLS"; n=$(wc -l < "$CALLS"); echo "$((41 + n))"'),
                           ("scontrol", 'echo "MaxArraySize            = 1001"'),
                           ("scancel", 'echo "scancel $*" >> "$CALLS"')):
            with open(os.path.join(fake, tool), "w") as f:
                f.write(f"#!/bin/sh\n{body}\n")
            os.chmod(os.path.join(fake, tool), 0o755)
        data = np.ones((9, 10), dtype=np.float32)
        lines = []
        for k in range(5):
            path = os.path.join(work, f"line{k}.sgy")
            segyio.tools.from_array(path, data, format=5, dt=1000)
            lines.append(path)
        with open(os.path.join(work, "lines.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")
        env = dict(os.environ, PATH=f"{fake}:{os.environ['PATH']}", CALLS=calls)
        env.pop("SONDREL_CLEAN", None)
        r = run([submit, "-o", "cleaned", "-n", "2", "-p", "batch", "lines.txt"], cwd=work, env=env)
        expect(r.returncode == 0, f"sondrel-submit: {r.returncode} {r.stdout}{r.stderr}")
        expect(r.stdout.startswith("Submitted job array 42 (2 shards of 5 lines) and merge job 43\n"),
               f"sondrel-submit said: {r.stdout}")
        with open(calls) as f:
            array, merge = f.read().splitlines()
        libexec = pkg.path("usr/libexec/sondrel")
        run_dir = os.path.join(work, "sondrel-run")
        for wanted in ("--parsable", "--array=1-2", "--open-mode=append", f"--output={run_dir}/logs/%A_%a.out",
                       "--partition=batch", f"{libexec}/sondrel-shard-job {run_dir} 2 {pkg.path('usr/bin/sondrel-clean')}"
                       " --output-dir=cleaned"):
            expect(wanted in array, f"the array's sbatch lacks {wanted}: {array}")
        for wanted in ("--parsable", "--dependency=afterany:42", "--partition=batch",
                       f"{libexec}/sondrel-merge {run_dir} 42 2 --output-dir=cleaned"):
            expect(wanted in merge, f"the merge job's sbatch lacks {wanted}: {merge}")
        with open(os.path.join(run_dir, "lines.txt")) as f:
            expect(f.read().splitlines() == lines, "the run folder's list is not a copy of the list")

        # N stays under the cluster's MaxArraySize (indices 1..N), and a bad
        # N is a usage error that submits nothing.
        with open(os.path.join(fake, "scontrol"), "w") as f:
            f.write('#!/bin/sh\necho "MaxArraySize            = 3"\n')
        os.unlink(calls)
        r = run([submit, "-o", "cleaned", "-n", "5", "lines.txt"], cwd=work, env=env)
        expect(r.returncode == 0 and "MaxArraySize (3) allows: 2 shards" in r.stderr,
               f"sondrel-submit -n 5 under MaxArraySize 3: {r.returncode} {r.stderr}")
        with open(calls) as f:
            expect("--array=1-2 " in f.readline(), "the array is not cut to MaxArraySize - 1")
        for bad in ("0", "two", "-1"):
            if os.path.exists(calls):
                os.unlink(calls)
            r = run([submit, "-n", bad, "lines.txt"], cwd=work, env=env)
            expect(r.returncode == 2 and "--shards must be a whole number from 1" in r.stderr
                   and not os.path.exists(calls), f"sondrel-submit -n {bad}: {r.returncode} {r.stderr}")


@check
def lintian(pkg):
    r = run(["lintian", "--pedantic", "--display-info", "--info", "--fail-on", "none", pkg.deb])
    unexplained = []
    for line in r.stdout.splitlines():
        print("    lintian: " + line)
        m = re.match(r"([EWIP]): \S+: (\S+)", line)
        if m and m.group(2) not in LINTIAN_EXPLAINED:
            unexplained.append(f"{m.group(1)}: {m.group(2)}")
    for tag, why in LINTIAN_EXPLAINED.items():
        print(f"    lintian: {tag} kept: {why}")
    expect(r.returncode == 0, f"lintian failed: {r.stderr}")
    expect(not unexplained, f"lintian reports {', '.join(sorted(set(unexplained)))}")


def main():
    if len(sys.argv) != 2:
        print("usage: check_package.py DEB", file=sys.stderr)
        return 2
    deb = os.path.abspath(sys.argv[1])
    passed = failed = 0
    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        pkg = Package(deb, root)
        for c in CHECKS:
            try:
                c(pkg)
                passed += 1
                print(f"ok   {c.__name__}")
            except (AssertionError, subprocess.CalledProcessError, OSError, KeyError) as e:
                failed += 1
                print(f"FAIL {c.__name__}: {e}")
    print(f"package: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
