#!/usr/bin/env python3
"""Checks README.md and docs/*.md against the tree: every linked file and picture exists, every script
a command block runs is there and executable, every scenario a command picks exists, and every switch
the README's command line shows is one the program reads."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
documents = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
failures = []


def fail(document, text):
    failures.append(f"{document.relative_to(root)}: {text}")


def command_blocks(text):
    return re.findall(r"```sh\n(.*?)```", text, re.S)


program_sources = "\n".join(p.read_text(errors="replace")
                            for folder in ("Lumoria", "Units/Forms", "Units/Core", "UnInstall")
                            for p in (root / folder).rglob("*.cpp"))
scenario_sources = "\n".join(p.read_text() for p in (root / "tests/Scenarios").glob("*.cpp"))

for document in documents:
    text = document.read_text()
    # Links and pictures to files of the tree.
    for target in re.findall(r"\]\(([^)#\s]+)(?:#[^)]*)?\)", text):
        if re.match(r"[a-z]+://", target):
            continue
        if not (document.parent / target).exists():
            fail(document, f"links to {target}, which does not exist")
    for block in command_blocks(text):
        for line in block.splitlines():
            command = line.split("#", 1)[0].strip()
            if not command:
                continue
            for script in re.findall(r"(?:^|\s|&&\s*)(scripts/[\w-]+)", command):
                path = root / script
                if not path.is_file() or not path.stat().st_mode & 0o111:
                    fail(document, f"runs {script}, which is not an executable script")
            for name in re.findall(r"--gtest_filter=([\w.]+)", command):
                suite, _, test = name.partition(".")
                if f"TEST_F({suite}, {test})" not in scenario_sources:
                    fail(document, f"picks the scenario {name}, which does not exist")
            if command.startswith("Lumoria"):
                for switch in re.findall(r"(?<!\S)(/[A-Za-z]+)(?=\s|$)", command):
                    if f'"{switch}"' not in program_sources:
                        fail(document, f"shows the switch {switch}, which the program does not read")

# Switches named in the README's prose as `/Name` are read by the program too.
readme = (root / "README.md").read_text()
for switch in set(re.findall(r"`(/[A-Za-z]+)", readme)):
    if f'"{switch}"' not in program_sources:
        fail(root / "README.md", f"names the switch {switch}, which the program does not read")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
