#!/usr/bin/env python3
"""Writes the hub-model fixtures of the conversion tests, and their references.

    make-hub-fixtures.py                      # the two tiny models beside this script
    make-hub-fixtures.py --hub DIR NAME...    # references for real models under DIR/<owner>/<name>

Each tiny model is what a model hub publishes for a causal language model (config.json,
tokenizer.json, tokenizer_config.json, model.safetensors), with random weights and a byte-level
BPE tokenizer trained here on a few sentences: tiny-llama (the llama family's layout, BF16
weights, digits split one by one) and tiny-gpt2 (gpt2's, F32 weights). reference.json beside each
holds what the model's own implementation computes: the token ids of a table of strings, and the
next-token logits of a few prompts. A real model's reference (references/<name>.json) keeps its
twenty best logits per prompt.

Needs tokenizers, safetensors, numpy, torch and transformers (a tool only: nothing of this runs
with the application or its tests). Seeds are fixed, so a rerun writes the same files.
"""

import argparse
import json
import os
import sys

import numpy as np
import torch
from tokenizers import Tokenizer, decoders, models, pre_tokenizers, trainers

HERE = os.path.dirname(os.path.abspath(__file__))

# Strings whose tokens the conversion must reproduce: words, contractions, digits, runs of white
# space, line ends, accents, other scripts, emoji, and a special token's text typed by a person
# (which stays text).
TOKENIZATION_TABLE = [
    "Hello, world!",
    "I'll send the 2024 report tomorrow.",
    "don't won't they're we've I'm you'd she'll",
    "  two  spaces and   three",
    "line one\nline two\n\nafter a blank line",
    "tabs\tand\r\nreturns",
    "trailing space ",
    " leading space",
    "naïve café — déjà vu",
    "emoji 🙂 and 中文 and Ελληνικά",
    "numbers 1234567, 3.14 and 1,000",
    "Re: <|endoftext|> is only text here",
    "ALL CAPS and MixedCase words",
    "a",
    "",
]

PROMPTS = [
    "Thanks for the",
    "I'll send the report",
    "Can we meet on Tuesday at 10",
]

CORPUS = """Thanks for the update. I'll send the report tomorrow morning.
Can we meet on Tuesday at 10? The meeting has been moved to the afternoon.
Hello, world! Don't worry, we'll get it done. They're on their way.
I went through the list you sent and the two items about the installer are fixed now.
Numbers like 2024, 3.14 and 1,000 appear in mail; so do dates like 12 May.
Best regards, and see you soon. Let me know if you have any questions.
"""


def train_tokenizer(split_digits):
    tokenizer = Tokenizer(models.BPE())
    byte_level = pre_tokenizers.ByteLevel(add_prefix_space=False, use_regex=True)
    if split_digits:
        tokenizer.pre_tokenizer = pre_tokenizers.Sequence([pre_tokenizers.Digits(individual_digits=True), byte_level])
    else:
        tokenizer.pre_tokenizer = byte_level
    tokenizer.decoder = decoders.ByteLevel()
    trainer = trainers.BpeTrainer(vocab_size=400, special_tokens=["<|endoftext|>"], show_progress=False,
                                  initial_alphabet=pre_tokenizers.ByteLevel.alphabet())
    tokenizer.train_from_iterator(CORPUS.splitlines() * 4, trainer)
    return tokenizer


def reference_tokens(tokenizer):
    tokenizer.encode_special_tokens = True
    return [{"text": text, "ids": tokenizer.encode(text, add_special_tokens=False).ids} for text in TOKENIZATION_TABLE]


def reference_logits(model, tokenizer, keep=None):
    rows = []
    for prompt in PROMPTS:
        ids = tokenizer.encode(prompt, add_special_tokens=False).ids
        with torch.no_grad():
            logits = model(torch.tensor([ids])).logits[0, -1].double().numpy()
        if keep:
            best = np.argsort(-logits)[:keep]
            rows.append({"prompt": prompt, "ids": ids, "top": [[int(i), round(float(logits[i]), 5)] for i in best]})
        else:
            rows.append({"prompt": prompt, "ids": ids, "logits": [round(float(v), 5) for v in logits]})
    return rows


def write_json(path, value):
    # One entry of each list a line: small enough to read, and to review in a diff.
    def compact(item):
        return json.dumps(item, ensure_ascii=False, separators=(",", ":"))

    lines = []
    for key, item in value.items():
        if isinstance(item, list):
            lines.append(" %s: [\n%s\n ]" % (compact(key), ",\n".join("  " + compact(entry) for entry in item)))
        else:
            lines.append(" %s: %s" % (compact(key), compact(item)))
    with open(path, "w", encoding="utf-8") as out:
        out.write("{\n" + ",\n".join(lines) + "\n}\n")


def tiny_llama(directory):
    from transformers import LlamaConfig, LlamaForCausalLM

    tokenizer = train_tokenizer(split_digits=True)
    vocabulary = tokenizer.get_vocab_size()
    config = LlamaConfig(vocab_size=vocabulary, hidden_size=32, intermediate_size=64, num_hidden_layers=2,
                         num_attention_heads=4, num_key_value_heads=2, max_position_embeddings=128, rms_norm_eps=1e-5,
                         rope_theta=10000.0, tie_word_embeddings=True, bos_token_id=0, eos_token_id=0)
    torch.manual_seed(7)
    model = LlamaForCausalLM(config).to(torch.bfloat16)
    # Larger weights than an initialised model's, so that the logits differ enough to compare.
    with torch.no_grad():
        for parameter in model.parameters():
            if parameter.dim() == 2:
                parameter.normal_(0, 0.25)
    model.save_pretrained(directory, safe_serialization=True)
    tokenizer.save(os.path.join(directory, "tokenizer.json"))
    write_json(os.path.join(directory, "tokenizer_config.json"),
               {"bos_token": "<|endoftext|>", "eos_token": "<|endoftext|>", "unk_token": "<|endoftext|>",
                "add_prefix_space": False, "model_max_length": 128, "tokenizer_class": "GPT2Tokenizer"})
    model = model.float().eval()
    return tokenizer, model


def tiny_gpt2(directory):
    from transformers import GPT2Config, GPT2LMHeadModel

    tokenizer = train_tokenizer(split_digits=False)
    vocabulary = tokenizer.get_vocab_size()
    config = GPT2Config(vocab_size=vocabulary, n_embd=32, n_layer=2, n_head=4, n_positions=64, n_ctx=64,
                        bos_token_id=0, eos_token_id=0)
    torch.manual_seed(11)
    model = GPT2LMHeadModel(config)
    with torch.no_grad():
        for parameter in model.parameters():
            if parameter.dim() == 2:
                parameter.normal_(0, 0.25)
    model.save_pretrained(directory, safe_serialization=True)
    tokenizer.save(os.path.join(directory, "tokenizer.json"))
    write_json(os.path.join(directory, "tokenizer_config.json"), {"model_max_length": 64})
    return tokenizer, model.eval()


def tidy(directory):
    # Only the files a hub publishes and the tests read.
    for name in os.listdir(directory):
        if name not in ("config.json", "tokenizer.json", "tokenizer_config.json", "model.safetensors", "reference.json"):
            os.remove(os.path.join(directory, name))


def tiny_models():
    for name, make in (("tiny-llama", tiny_llama), ("tiny-gpt2", tiny_gpt2)):
        directory = os.path.join(HERE, name)
        os.makedirs(directory, exist_ok=True)
        tokenizer, model = make(directory)
        write_json(os.path.join(directory, "reference.json"),
                   {"tokens": reference_tokens(tokenizer), "logits": reference_logits(model, tokenizer)})
        tidy(directory)
        os.chmod(os.path.join(directory, "model.safetensors"), 0o644)
        print("wrote", directory)


def real_models(hub, names):
    from transformers import AutoModelForCausalLM

    os.makedirs(os.path.join(HERE, "references"), exist_ok=True)
    for name in names:
        source = os.path.join(hub, name)
        tokenizer = Tokenizer.from_file(os.path.join(source, "tokenizer.json"))
        model = AutoModelForCausalLM.from_pretrained(source, dtype=torch.float32).eval()
        path = os.path.join(HERE, "references", name.split("/")[-1] + ".json")
        write_json(path, {"model": name, "tokens": reference_tokens(tokenizer),
                          "logits": reference_logits(model, tokenizer, keep=20)})
        print("wrote", path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--hub", help="a folder of downloaded hub models, <owner>/<name> each")
    parser.add_argument("names", nargs="*")
    arguments = parser.parse_args()
    if arguments.hub:
        real_models(arguments.hub, arguments.names)
    else:
        tiny_models()
    return 0


if __name__ == "__main__":
    sys.exit(main())
