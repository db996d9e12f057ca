#!/usr/bin/python3
"""A man page and its program's --help agree: the same options both ways, the same defaults, the
same version; and groff formats the page without a warning.
   man_page.py PROGRAM PAGE [OPTION-WITH-NO-LITERAL-DEFAULT ...]
The options named last print a default in --help that is not the real one (it follows other
options); their man entries explain it in words."""
import re
import subprocess
import sys

program, page = sys.argv[1], sys.argv[2]
no_literal_default = set(sys.argv[3:])
problems = []

help_text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
version = subprocess.run([program, "--version"], capture_output=True, text=True, check=True).stdout.strip()

# CLI11's listing: "  -v,--verbose   text" or "  --port INT:INT in [0 - 65535]=5055": a head of
# under 30 columns with the description from column 30, or a longer head alone on its line with
# the description on the next, indented by 30 columns.
help_options, help_defaults = set(), {}
lines = help_text.splitlines() + [""]
for line, after in zip(lines, lines[1:]):
    m = re.match(r"^  (?:-(\w),)?--([\w-]+)", line)
    if not m:
        continue
    short, name = m.groups()
    head = line[m.end():] if after.startswith(" " * 30) else line[m.end():30]
    help_options.add("--" + name)
    if short:
        help_options.add("-" + short)
    d = re.search(r"=(\S+)$", head.strip())
    if d:
        help_defaults["--" + name] = d.group(1)

roff = open(page, encoding="utf-8").read()
plain = lambda s: s.replace("\\-", "-").replace("\\fB", "").replace("\\fR", "").replace("\\fI", "")

th = re.search(r'^\.TH .*"([^"]+)" "Games"$', roff, re.M)
if not th or plain(th.group(1)) != version:
    problems.append(f"the page's header names {th and plain(th.group(1))!r}, --version says {version!r}")

section = re.search(r"^\.SH OPTIONS\n(.*?)^\.SH ", roff, re.M | re.S)
if not section:
    sys.exit(f"{page}: no OPTIONS section")
man_options, man_defaults = set(), {}
for entry in section.group(1).split(".TP\n")[1:]:
    head, _, body = entry.partition("\n")
    names = re.findall(r"(?<![\w-])(--[\w-]+|-\w)\b", plain(head))
    if not names:
        problems.append(f"an OPTIONS entry names no option: {head!r}")
    man_options.update(names)
    d = re.search(r"Default: (\S+?)\.?(?:\s|$)", plain(body))
    if d:
        for n in names:
            man_defaults[n] = d.group(1)

for name in sorted(help_options - man_options):
    problems.append(f"{name} is in --help but not in the man page")
for name in sorted(man_options - help_options):
    problems.append(f"{name} is in the man page but not in --help")

def same(a, b):
    try:
        return float(a) == float(b)
    except ValueError:
        return a == b

for name, value in sorted(help_defaults.items()):
    if name in no_literal_default:
        continue
    if name not in man_defaults:
        problems.append(f"{name}: --help gives the default {value}, the man page none")
    elif not same(man_defaults[name], value):
        problems.append(f"{name}: --help gives the default {value}, the man page {man_defaults[name]}")
for name in sorted(set(man_defaults) - set(help_defaults) - no_literal_default):
    problems.append(f"{name}: the man page gives a default ({man_defaults[name]}), --help none")

groff = subprocess.run(["groff", "-man", "-ww", "-z", "-Tutf8", page], capture_output=True, text=True)
if groff.returncode != 0 or groff.stderr.strip():
    problems.append("groff: " + groff.stderr.strip())

for p in problems:
    print(f"{page}: {p}")
if problems:
    sys.exit(1)
print(f"{page}: {len(help_options)} options, {len(help_defaults)} defaults agree with --help")
