import pytest

from tolved.scenarios import chunks, pick_scenarios


@pytest.mark.parametrize("message, expected", [
    ("hello there", []),
    ("Show me a TABLE please", ["table"]),
    ("use your tools, then make a plan", ["plan", "tools"]),
    ("ask bob about Friday", ["ask"]),
    ("showcase", ["context", "plan", "tools", "delegate", "table"]),
    ("showcase with permission", ["context", "plan", "tools", "delegate", "table", "permission"]),
])
def test_cue_words_choose_scripts(message, expected):
    assert pick_scenarios(message) == expected


def test_chunks_rejoin_exactly_and_split_rows():
    text = "| a | b |\n|---|---|\n| 1 | 2 |"
    pieces = chunks(text, 7)
    assert "".join(pieces) == text
    assert any("\n" in piece[1:-1] or not piece.endswith("|") for piece in pieces)
    assert chunks("", 5) == []
