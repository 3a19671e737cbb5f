"""OpenRouter's model catalogue as the stand-in hands it out: a few hundred plausible entries, made
the same way on every start, so the interface's model search has a real list to work through.

Among them are entries a tools-only picker must leave out (no tool calls, an 8,192-token context,
image input only) and a few that list their thinking levels."""

from __future__ import annotations

import random

# Two entries the tests and the README name; the generated ones follow.
FIXED = [
    {"id": "anthropic/claude-sonnet-4.5", "name": "Anthropic: Claude Sonnet 4.5", "input_modalities": ["text", "image"],
     "supported_parameters": ["tools", "reasoning", "max_tokens"], "context_length": 200000,
     "max_completion_tokens": 64000, "pricing": {"prompt": 0.000003, "completion": 0.000015},
     "reasoning": {"supported_efforts": ["low", "medium", "high"]}},
    {"id": "google/gemini-2.5-flash", "name": "Google: Gemini 2.5 Flash", "input_modalities": ["text", "image"],
     "supported_parameters": ["tools", "max_tokens"], "context_length": 1048576, "max_completion_tokens": 65536,
     "pricing": {"prompt": 0.0000003, "completion": 0.0000025}, "reasoning": {"supported_efforts": []}},
]

# Provider, its name as OpenRouter prints it, and model families with the versions they come in.
PROVIDERS = [
    ("anthropic", "Anthropic", [("claude-opus", "Claude Opus", ["4", "4.1", "4.5"]),
                                ("claude-haiku", "Claude Haiku", ["3.5", "4.5"]),
                                ("claude-sonnet", "Claude Sonnet", ["3.7", "4"])]),
    ("openai", "OpenAI", [("gpt-5", "GPT-5", ["", "-mini", "-nano", "-codex", "-pro"]),
                          ("gpt-4.1", "GPT-4.1", ["", "-mini", "-nano"]),
                          ("o3", "o3", ["", "-mini", "-pro"]), ("o4-mini", "o4 Mini", ["", "-high"]),
                          ("gpt-oss", "gpt-oss", ["-20b", "-120b"])]),
    ("google", "Google", [("gemini-2.5-pro", "Gemini 2.5 Pro", ["", "-preview"]),
                          ("gemini-2.0-flash", "Gemini 2.0 Flash", ["-001", "-lite-001"]),
                          ("gemma-3", "Gemma 3", ["-4b-it", "-12b-it", "-27b-it"])]),
    ("meta-llama", "Meta", [("llama-4", "Llama 4", ["-scout", "-maverick"]),
                            ("llama-3.3", "Llama 3.3", ["-70b-instruct", "-8b-instruct"]),
                            ("llama-3.1", "Llama 3.1", ["-405b-instruct", "-70b-instruct", "-8b-instruct"]),
                            ("llama-guard-4", "Llama Guard 4", ["-12b"])]),
    ("mistralai", "Mistral", [("mistral-large", "Mistral Large", ["-2411", "-2407"]),
                              ("mistral-medium", "Mistral Medium", ["-3", "-3.1"]),
                              ("mistral-small", "Mistral Small", ["-3.1-24b-instruct", "-3.2-24b-instruct"]),
                              ("codestral", "Codestral", ["-2508", "-2501"]),
                              ("devstral", "Devstral", ["-small", "-medium"]),
                              ("pixtral", "Pixtral", ["-large-2411", "-12b"]),
                              ("ministral", "Ministral", ["-8b", "-3b"])]),
    ("qwen", "Qwen", [("qwen3", "Qwen3", ["-235b-a22b", "-32b", "-30b-a3b", "-14b", "-8b"]),
                      ("qwen3-coder", "Qwen3 Coder", ["", "-plus", "-flash"]),
                      ("qwen-2.5", "Qwen2.5", ["-72b-instruct", "-7b-instruct"]),
                      ("qwen2.5-vl", "Qwen2.5 VL", ["-72b-instruct", "-32b-instruct"])]),
    ("deepseek", "DeepSeek", [("deepseek-chat", "DeepSeek V3", ["", "-v3.1", "-v3-0324"]),
                              ("deepseek-r1", "DeepSeek R1", ["", "-0528", "-distill-llama-70b"]),
                              ("deepseek-prover", "DeepSeek Prover", ["-v2"])]),
    ("x-ai", "xAI", [("grok-4", "Grok 4", ["", "-fast"]), ("grok-3", "Grok 3", ["", "-mini"]),
                     ("grok-code-fast-1", "Grok Code Fast 1", [""])]),
    ("cohere", "Cohere", [("command-a", "Command A", [""]), ("command-r-plus", "Command R+", ["-08-2024"]),
                          ("command-r7b", "Command R7B", ["-12-2024"])]),
    ("nvidia", "NVIDIA", [("llama-3.1-nemotron", "Llama 3.1 Nemotron", ["-70b-instruct", "-ultra-253b-v1"]),
                          ("nemotron-nano-9b", "Nemotron Nano 9B", ["-v2"])]),
    ("microsoft", "Microsoft", [("phi-4", "Phi 4", ["", "-reasoning-plus", "-multimodal-instruct"]),
                                ("wizardlm-2", "WizardLM-2", ["-8x22b"])]),
    ("amazon", "Amazon", [("nova-pro", "Nova Pro", ["-v1"]), ("nova-lite", "Nova Lite", ["-v1"]),
                          ("nova-micro", "Nova Micro", ["-v1"])]),
    ("perplexity", "Perplexity", [("sonar", "Sonar", ["", "-pro", "-reasoning", "-reasoning-pro", "-deep-research"])]),
    ("nousresearch", "Nous", [("hermes-4", "Hermes 4", ["-405b", "-70b"]), ("hermes-3-llama-3.1", "Hermes 3", ["-405b", "-70b"])]),
    ("moonshotai", "MoonshotAI", [("kimi-k2", "Kimi K2", ["", "-0905", "-thinking"]), ("kimi-dev", "Kimi Dev", ["-72b"])]),
    ("z-ai", "Z.AI", [("glm-4.6", "GLM 4.6", [""]), ("glm-4.5", "GLM 4.5", ["", "-air", "v"])]),
    ("minimax", "MiniMax", [("minimax-m2", "MiniMax M2", [""]), ("minimax-01", "MiniMax-01", [""])]),
    ("ai21", "AI21", [("jamba-large", "Jamba Large", ["-1.7"]), ("jamba-mini", "Jamba Mini", ["-1.7"])]),
    ("inflection", "Inflection", [("inflection-3", "Inflection 3", ["-pi", "-productivity"])]),
    ("liquid", "Liquid", [("lfm-2.2", "LFM2", ["-6b"]), ("lfm-7b", "LFM 7B", [""])]),
    ("baidu", "Baidu", [("ernie-4.5", "ERNIE 4.5", ["-300b-a47b", "-21b-a3b", "-vl-424b-a47b"])]),
    ("tencent", "Tencent", [("hunyuan-a13b", "Hunyuan A13B", ["-instruct"])]),
    ("thudm", "THUDM", [("glm-z1", "GLM Z1", ["-32b"]), ("glm-4.1v", "GLM 4.1V", ["-9b-thinking"])]),
    ("arcee-ai", "Arcee AI", [("virtuoso-large", "Virtuoso Large", [""]), ("coder-large", "Coder Large", [""]),
                              ("maestro-reasoning", "Maestro Reasoning", [""])]),
    ("inception", "Inception", [("mercury", "Mercury", ["", "-coder"])]),
    ("sao10k", "Sao10K", [("l3.3-euryale", "Llama 3.3 Euryale", ["-70b"]), ("l3-lunaris", "Llama 3 Lunaris", ["-8b"])]),
    ("gryphe", "Gryphe", [("mythomax-l2", "MythoMax 13B", ["-13b"])]),
    ("openrouter", "OpenRouter", [("auto", "Auto Router", [""])]),
]

CONTEXTS = [8192, 32768, 65536, 128000, 131072, 163840, 200000, 262144, 400000, 1048576]
EFFORTS = [["low", "medium", "high"], ["low", "high"], ["minimal", "low", "medium", "high"]]


def _title(suffix: str) -> str:
    words = [w for w in suffix.strip("-").replace("-", " ").split() if w]
    return " ".join(w.upper() if w[0].isdigit() and w[-1] in "bB" else w.capitalize() for w in words)


def build_catalogue() -> list[dict]:
    rng = random.Random(20251)
    fixed_ids = {entry["id"] for entry in FIXED}
    models = [dict(entry) for entry in FIXED]
    for vendor, vendor_name, families in PROVIDERS:
        for family, family_name, versions in families:
            for version in versions:
                separator = "" if version.startswith("-") or version == "" else "-"
                model_id = f"{vendor}/{family}{separator}{version}"
                if model_id in fixed_ids:
                    continue
                suffix = _title(version) if version.startswith("-") else version
                name = f"{vendor_name}: {family_name}" + (f" {suffix}" if suffix else "")
                models.append(_entry(rng, model_id, name))
                # Dated snapshots stay listed after a newer model takes the plain name.
                for _ in range(rng.choice([0, 0, 1, 2])):
                    date = f"{rng.choice([2024, 2025])}-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}"
                    models.append(_entry(rng, f"{model_id}-{date}", f"{name} ({date})"))
                if rng.random() < 0.15:
                    models.append(_entry(rng, model_id + ":thinking", name + " (thinking)"))
                # Many open models are also served for free, with tighter limits.
                if vendor not in ("anthropic", "openai", "google", "x-ai", "amazon", "perplexity", "openrouter") \
                        and rng.random() < 0.6:
                    free = _entry(rng, model_id + ":free", name + " (free)")
                    free["pricing"] = {"prompt": 0, "completion": 0}
                    models.append(free)
    # Image generators and readers that take no text at all; never offered for a conversation.
    for i, (vendor, model) in enumerate([("openai", "dall-e-3"), ("black-forest-labs", "flux-1.1-pro"),
                                         ("stability", "sdxl-turbo"), ("recraft", "recraft-v3")]):
        models.append({"id": f"{vendor}/{model}", "name": f"{model.upper()}", "input_modalities": ["image"],
                       "supported_parameters": [], "context_length": 4096, "max_completion_tokens": None,
                       "pricing": {"prompt": None, "completion": None}, "reasoning": None})
    return models


def _entry(rng: random.Random, model_id: str, name: str) -> dict:
    context = rng.choice(CONTEXTS)
    tools = rng.random() < 0.75
    parameters = ["max_tokens", "temperature"] + (["tools", "tool_choice"] if tools else [])
    reasoning = None
    if rng.random() < 0.3:
        parameters.append("reasoning")
        reasoning = {"supported_efforts": rng.choice(EFFORTS)}
    prompt = round(rng.choice([0.05, 0.1, 0.15, 0.2, 0.4, 0.5, 0.8, 1, 1.25, 2, 3, 5, 15]) / 1_000_000, 10)
    completion = round(prompt * rng.choice([2, 3, 4, 5, 8]), 10)
    # A few providers do not publish a price for every model.
    pricing = {"prompt": prompt, "completion": completion} if rng.random() > 0.04 else {"prompt": None, "completion": None}
    modalities = ["text", "image"] if rng.random() < 0.4 else ["text"]
    return {"id": model_id, "name": name, "input_modalities": modalities, "supported_parameters": parameters,
            "context_length": context, "max_completion_tokens": min(context // 2, rng.choice([8192, 16384, 32768, 65536])),
            "pricing": pricing, "reasoning": reasoning}


CATALOGUE = build_catalogue()
CATALOGUE_IDS = frozenset(entry["id"] for entry in CATALOGUE)
