#!/usr/bin/env python3
"""The replies of a public mail corpus as texts to type: each reply's own words (without quoted
lines, attribution, signature or list footer), re-flowed into paragraphs, with the message it
answers (its quoted lines) and the thread's subject.

    mail-texts.py CORPUS_DATA_DIRECTORY OUTPUT.json
"""
import email
import email.policy
import json
import os
import re
import sys

ATTRIBUTION = re.compile(r"(wrote|writes|said)\s*:\s*$", re.I)
SENDER = re.compile(r"^(?:on .*?,\s*)?(?:at .*?,\s*)?\"?([A-Z][\w.'-]*(?: [A-Z][\w.'-]*){0,2})\"?\s*(?:<[^>]*>\s*)?(?:\([^)]*\)\s*)?(?:wrote|writes|said)\s*:\s*$")
FOOTER = re.compile(r"^(--\s*|-{5,}.*|_{5,}.*|={5,}.*)$")


def reflowed(lines):
    paragraphs, current = [], []
    for line in lines:
        line = line.strip()
        if not line:
            if current:
                paragraphs.append(" ".join(current))
                current = []
            continue
        current.append(line)
    if current:
        paragraphs.append(" ".join(current))
    return "\n\n".join(re.sub(r"\s+", " ", p) for p in paragraphs)


def prose(text):
    if not text or any(ord(c) > 126 for c in text):
        return False
    letters = sum(c.isalpha() or c == " " for c in text)
    return letters / len(text) >= 0.85 and not re.search(r"https?://|www\.|[{};$<>|]|\S+@\S+", text)


def reply(raw):
    message = email.message_from_string(raw, policy=email.policy.default)
    part = message.get_body(preferencelist=("plain",)) if message.is_multipart() else message
    if part is None or part.get_content_type() != "text/plain":
        return None
    try:
        body = part.get_content()
    except Exception:
        return None
    own, quoted, sender = [], [], None
    for line in body.replace("\r", "").split("\n"):
        if FOOTER.match(line.rstrip()):
            break
        if line.startswith(">"):
            text = re.sub(r"^(>\s?)+", "", line)
            if not text.startswith(">"):
                quoted.append(text)
            continue
        if ATTRIBUTION.search(line):
            found = SENDER.match(line.strip())
            if found:
                sender = found.group(1)
            continue
        own.append(line)
    text, message_text = reflowed(own), reflowed(quoted)
    if not (80 <= len(text) <= 1200) or len(message_text) < 40 or not prose(text):
        return None
    if len(message_text) > 1500:
        message_text = message_text[:1500].rsplit(" ", 1)[0]
    subject = str(message.get("Subject", "")).strip()
    subject = re.sub(r"^\s*(\[[^\]]*\]\s*)?((re|fw|fwd)\s*:\s*)+", "", subject, flags=re.I)
    subject = re.sub(r"^\[[^\]]*\]\s*", "", subject).strip()
    return {"subject": subject, "sender": sender or "", "message": message_text, "text": text}


def main():
    root, output = sys.argv[1], sys.argv[2]
    replies = []
    for group in ("easy-ham-1", "easy-ham-2"):
        directory = os.path.join(root, group)
        for name in sorted(os.listdir(directory)):
            try:
                with open(os.path.join(directory, name), encoding="utf-8") as file:
                    record = json.load(file)
            except (ValueError, OSError):
                continue
            found = reply(record.get("text", ""))
            if found and found["text"] not in (r["text"] for r in replies):
                found["source"] = group + "/" + name.split(".")[0]
                replies.append(found)
    with open(output, "w", encoding="utf-8") as file:
        json.dump({"about": "Replies of the public mail corpus as texts to type.", "texts": replies}, file, indent=1)
    print(f"{len(replies)} replies")


if __name__ == "__main__":
    main()
