import json
import os
import stat

import pytest

from tolved.paths import ensure_token, resolve_data_dir, token_path


@pytest.mark.parametrize("env, expected", [
    ({"QUILLMOOR_DATA_DIR": "~\\work\\agents", "USERPROFILE": "C:\\Users\\ana"}, "C:\\Users\\ana\\work\\agents"),
    ({"QUILLMOOR_DATA_DIR": "", "TOLVE_DATA_DIR": "D:\\data"}, "D:\\data"),
    ({"QUILLMOOR_DATA_DIR": "~", "HOME": "/home/ana"}, "/home/ana"),
    ({"QUILLMOOR_DATA_DIR": "~/q", "HOME": "/home/ana"}, "/home/ana\\q"),
    ({"QUILLMOOR_DATA_DIR": "~/q"}, "~/q"),
    ({"LOCALAPPDATA": "C:\\Users\\ana\\AppData\\Local"}, "C:\\Users\\ana\\AppData\\Local\\Quillmoor"),
    ({"HOMEDRIVE": "D:", "HOMEPATH": "\\Users\\ana"}, "D:\\Users\\ana\\AppData\\Local\\Quillmoor"),
    ({}, None),
])
def test_data_folder_rule(env, expected):
    assert resolve_data_dir(env, sep="\\") == expected


def test_token_is_private_and_kept_when_valid(tmp_path):
    first = ensure_token(str(tmp_path), make_token=lambda: "first")
    assert first == "first"
    path = token_path(str(tmp_path))
    assert stat.S_IMODE(os.stat(path).st_mode) == 0o600
    assert ensure_token(str(tmp_path), make_token=lambda: "second") == "first"


@pytest.mark.parametrize("content", ['{"token": ""}', "not json", '{"token": "a\\nb"}', '["x"]'])
def test_token_replaced_when_unusable(tmp_path, content):
    path = token_path(str(tmp_path))
    os.makedirs(os.path.dirname(path))
    with open(path, "w") as handle:
        handle.write(content)
    assert ensure_token(str(tmp_path), make_token=lambda: "fresh") == "fresh"
    assert json.load(open(path)) == {"token": "fresh"}
