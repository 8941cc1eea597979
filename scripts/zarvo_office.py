#!/usr/bin/env python3
"""Zarvo's Office script: writes Excel (.xlsx) and Word (.docx) files for the
agent without an Office application.

Reads one job line (a JSON object) from standard input and answers with one
JSON object line on standard output: {"ok": true, "path": ...} on success,
{"ok": false, "error": ...} otherwise.

Ops:
  excel_write  path, sheet ("Sheet1"), rows [[...], ...] appended in order,
               cells {"A1": value, ...}; an existing workbook is added to.
  word_write   path, heading (level 1), paragraphs [...]; overwrites unless
               append is true and the file exists.
  open         opens path with the desktop's default application.
  excel_com, word_com
               drive a running Microsoft Office, which this platform lacks.
  open=true after a write opens the written file.
Workbooks go through openpyxl, documents through python-docx (Debian's
python3-openpyxl and python3-docx).
"""
import json
import os
import shutil
import subprocess
import sys


class JobError(Exception):
    """A job the script cannot carry out; its text is the reply's error."""


def answer(reply):
    sys.stdout.write(json.dumps(reply, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def text_arg(job, name, default=None):
    value = job.get(name, default)
    if value is not None and not isinstance(value, str):
        raise JobError(f"{name} must be a string")
    return value


def bool_arg(job, name, default):
    value = job.get(name, default)
    if not isinstance(value, bool):
        raise JobError(f"{name} must be true or false")
    return value


def file_path(job, extension):
    path = text_arg(job, "path")
    if not path:
        raise JobError("path is required")
    path = os.path.expanduser(path)
    if not os.path.isabs(path):
        raise JobError(f"path must be absolute: {path}")
    if extension and not path.lower().endswith(extension):
        raise JobError(f"path must end with {extension}: {path}")
    folder = os.path.dirname(path)
    if not os.path.isdir(folder):
        raise JobError(f"folder not found: {folder}")
    return path


def cell_value(value):
    # A cell holds a scalar; lists and maps the model passes are kept as JSON text.
    if value is None or isinstance(value, (str, int, float, bool)):
        return value
    return json.dumps(value, ensure_ascii=False)


def open_with_desktop(path):
    opener = shutil.which("xdg-open")
    if not opener:
        raise JobError("xdg-open not found")
    # The viewer outlives this script: it gets its own session and no pipes of ours.
    subprocess.Popen([opener, path], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, start_new_session=True)


def excel_write(job):
    try:
        import openpyxl
        from openpyxl.utils.cell import coordinate_from_string
    except ImportError as e:
        raise JobError(f"openpyxl is not installed: {e}")
    path = file_path(job, ".xlsx")
    sheet = text_arg(job, "sheet") or "Sheet1"
    rows = job.get("rows")
    cells = job.get("cells")
    if rows is not None and (not isinstance(rows, list) or not all(isinstance(r, list) for r in rows)):
        raise JobError("rows must be an array of arrays")
    if cells is not None and not isinstance(cells, dict):
        raise JobError("cells must be an object")

    # An empty file is one Zarvo made for the script to write into: a new workbook.
    if os.path.exists(path) and os.path.getsize(path) > 0:
        workbook = openpyxl.load_workbook(path)
        worksheet = workbook[sheet] if sheet in workbook.sheetnames else workbook.create_sheet(sheet)
    else:
        workbook = openpyxl.Workbook()
        worksheet = workbook.active
        worksheet.title = sheet
    for row in rows or []:
        worksheet.append([cell_value(v) for v in row])
    for coordinate, value in (cells or {}).items():
        try:
            coordinate_from_string(coordinate)
        except Exception:
            raise JobError(f"not a cell reference: {coordinate}")
        worksheet[coordinate.upper()] = cell_value(value)
    workbook.save(path)
    return {"ok": True, "path": path, "sheet": sheet,
            "rows": len(rows or []), "cells": len(cells or {})}


def word_write(job):
    try:
        import docx
    except ImportError as e:
        raise JobError(f"python-docx is not installed: {e}")
    path = file_path(job, ".docx")
    heading = text_arg(job, "heading")
    paragraphs = job.get("paragraphs")
    if paragraphs is not None and (not isinstance(paragraphs, list)
                                   or not all(isinstance(p, str) for p in paragraphs)):
        raise JobError("paragraphs must be an array of strings")
    append = bool_arg(job, "append", False)

    document = docx.Document(path) if append and os.path.exists(path) and os.path.getsize(path) > 0 else docx.Document()
    if heading:
        document.add_heading(heading, level=1)
    for paragraph in paragraphs or []:
        document.add_paragraph(paragraph)
    document.save(path)
    return {"ok": True, "path": path, "paragraphs": len(paragraphs or [])}


def open_file(job):
    path = file_path(job, None)
    if not os.path.exists(path):
        raise JobError(f"file not found: {path}")
    open_with_desktop(path)
    return {"ok": True, "path": path}


def office_com(job):
    raise JobError("Microsoft Office is not available on this computer; "
                   "use excel_write or word_write")


OPS = {
    "excel_write": excel_write,
    "word_write": word_write,
    "open": open_file,
    "excel_com": office_com,
    "word_com": office_com,
}


def run(line):
    try:
        job = json.loads(line)
    except ValueError as e:
        raise JobError(f"job is not JSON: {e}")
    if not isinstance(job, dict):
        raise JobError("job is not a JSON object")
    op = job.get("op")
    if op is None:
        raise JobError("op is required")
    if not isinstance(op, str) or op not in OPS:
        raise JobError(f"unknown op: {op}")
    reply = OPS[op](job)
    if op != "open" and bool_arg(job, "open", False):
        open_with_desktop(reply["path"])
    return reply


def main():
    line = sys.stdin.readline()
    try:
        answer(run(line))
    except JobError as e:
        answer({"ok": False, "error": str(e)})
    except Exception as e:  # the tool reads failures from the reply, never from the exit code
        answer({"ok": False, "error": f"{type(e).__name__}: {e}"})


if __name__ == "__main__":
    main()
