"""The module's own JSON reader, which extract() uses in place of
json.loads: the same values for everything the extraction writes, and for
JSON in general, and the same kinds of failure."""

import json
import sys
import warnings

import pytest

import brindlecut
from brindlecut import _native
from test_module import corpus_files

TEXTS = {
    "ascii": b'{"a":"plain","b":""}',
    "utf-8": '{"t":"Zürich – “quotes” 𝄞 漢字"}'.encode(),
    "escapes": rb'["\" \\ \/ \b \f \n \r \t", "\u0000\u001f\u00e9\u20AC"]',
    "escape at the end": rb'["abc\n"]',
    "surrogate pair": rb'["\ud834\udd1e"]',
    "lone surrogates": rb'["\ud834", "\udd1e", "\ud834x", "\ud834\u0041"]',
    "escaped key": rb'{"k\u00e9y": 1, "k\u00e9y": 2}',
    "repeated key, last wins": b'{"a":1,"b":2,"a":3}',
    "numbers": b'[0, -0, 7, -12, 123456789012345678, 1234567890123456789012, -99999999999999999999,'
               b' 1.5, -0.25, 1e3, 2E-2, 1.5e+300, 1e999, -1e999]',
    "literals and empties": b'[true, false, null, [], {}, [[]], {"a":{}}]',
    "whitespace": b' \n\t{ "a" : [ 1 , 2 ] ,\r\n "b" : { } } \n',
}


@pytest.mark.parametrize("name", TEXTS)
def test_values_equal_json_loads(name):
    text = TEXTS[name]
    got = _native.json_objects(text)
    assert got == json.loads(text)
    # Equal values could still differ in type (1 == 1.0) or order.
    assert json.dumps(got) == json.dumps(json.loads(text))


@pytest.mark.parametrize("text", [
    b"", b"{", b'{"a"}', b'{"a":1,}', b"[1 2]", b'"abc', b'"\\x"', b'"\\u12"', b'"a\nb"',
    b"01", b"-", b"1.", b"1e", b"tru", b"nan", b"[1]x", b'{1:2}',
])
def test_malformed_text_is_a_value_error(text):
    with pytest.raises(ValueError):
        json.loads(text)
    with pytest.raises(ValueError):
        _native.json_objects(text)


def test_deep_nesting_is_a_recursion_error():
    text = b"[" * (sys.getrecursionlimit() + 10) + b"]" * (sys.getrecursionlimit() + 10)
    with pytest.raises(RecursionError):
        _native.json_objects(text)


def test_extract_gives_json_loads_of_the_programs_bytes(sample):
    # Every document at hand, compact and indented.
    for path in corpus_files() or [sample]:
        for pretty in (False, True):
            try:
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    text = brindlecut.extract_json(path, pretty=pretty, limits=brindlecut.NO_LIMITS)
            except brindlecut.Error:
                continue
            got = _native.json_objects(text)
            assert json.dumps(got) == json.dumps(json.loads(text)), path


def test_damaged_texts_give_what_json_loads_gives():
    # Bytes of small JSON texts changed, cut or doubled at random (a fixed
    # seed): each must give json.loads's value, or fail as it does.
    import random
    rng = random.Random(7)
    seeds = [text for text in TEXTS.values()] + [b'{"a":[1,{"b":"c\\u00e9"}],"d":-1.5e2}']
    alphabet = b'{}[]":,\\ utne-+.0123456789abcfxEU\n\x00\xc3\xa9'
    for _ in range(5000):
        text = bytearray(rng.choice(seeds))
        for _ in range(rng.randint(1, 3)):
            at = rng.randrange(len(text) + 1)
            action = rng.randrange(3)
            if action == 0 and text:
                text[min(at, len(text) - 1)] = rng.choice(alphabet)
            elif action == 1:
                del text[at:at + rng.randint(1, 4)]
            else:
                text[at:at] = bytes([rng.choice(alphabet)])
        text = bytes(text)
        try:
            expected = json.loads(text)
        except (ValueError, RecursionError) as error:
            with pytest.raises(type(error) if isinstance(error, RecursionError) else ValueError):
                _native.json_objects(text)
            continue
        assert json.dumps(_native.json_objects(text)) == json.dumps(expected), text
