// The JSON codec: parsing, syntax errors, writing both forms, and reading records.
#include "json/json.h"
#include "base/unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vantorel::json {
namespace {

// Parses text that must be valid.
Value MustParse(std::string_view text) {
    // The error text goes into the failure message, so a broken case shows both its input and what
    // the parser objected to.
    std::string error;
    std::optional<Value> v = Parse(text, error);
    EXPECT_TRUE(v.has_value()) << text << ": " << error;
    // EXPECT is used above because the ASSERT macros return without a value, which a function
    // returning Value cannot do. After a failed parse the caller therefore goes on with a null
    // Value, and its own checks will usually fail as well.
    return v ? std::move(*v) : Value();
}

// Parses text that must be refused and returns the message. If the parse succeeds, that is
// recorded as a failure and the caller still gets whatever the error string holds.
std::string ParseError(std::string_view text) {
    std::string error;
    std::optional<Value> v = Parse(text, error);
    EXPECT_FALSE(v.has_value()) << text;
    return error;
}

TEST(JsonWrite, CompactTextsRoundTrip) {
    const std::string buildLog =
        R"({"Archive":"Fotos","ConfigTime":"2026-01-01T10:00:00.5+02:00","ServicePort":"8080",)"
        R"("Data":[{"DataType":"directory","SourcePath":"/a/b","BuildPath":"/c"},)"
        R"({"DataType":"image","Context":"projectfile","Template":{"FileTitle":)"
        R"("Tom \u0026 Jerry \u003cb\u003e","FileGalleryWidth":"800"}}]})";
    // The object starting with "z" shows that members keep their order and are not sorted. The
    // integers sit at the limits of int64 and uint64. The fractions sit on both sides of the
    // change of notation: 0.000001 stays plain while 1e-7 takes an exponent, and
    // 123456789012345680000 stays plain while 1e+21 does not.
    const std::string cases[] = {
        buildLog,
        R"({"z":1,"a":2,"m":{"y":[],"b":{}}})",
        R"([[],{},[{}],[[[1]]],null])",
        "[]",
        "{}",
        "null",
        "true",
        "false",
        "0",
        "-1",
        "9223372036854775807",
        "-9223372036854775808",
        "18446744073709551615",
        "1.5",
        "-0.25",
        "0.000001",
        "1e-7",
        "1.2345e-300",
        "1e+21",
        "123456789012345680000",
        "0.1",
        R"("")",
        R"("a\"b\\c\n\r\t")",
        R"("\u0000\u0001\u0008\u000c\u001f")",
        "\"\x7f\"",
        R"("\u2028\u2029")",
        R"("\u003c/script\u003e")",
        "\"é ☃ 😀 \xEF\xBF\xBD\"",
        R"({"key \u0026 \"quoted\"":"v"})",
    };
    for (const auto& text : cases) {
        EXPECT_EQ(Write(MustParse(text), Style::Compact), text) << text;
    }
}

// These inputs are valid but not in the writer's form, so the text changes once and predictably. A
// repeated key keeps the place of its first occurrence and the value of its last: a, b, a with 1,
// 2, 3 becomes {"a":3,"b":2}.
TEST(JsonParse, NormalisesToCanonicalText) {
    // "-0" is read as an integer and loses its sign, while "-0.0" is a double and keeps it.
    // 18446744073709551616 is one more than uint64 holds, so it becomes a double and is written
    // with its shortest exact digits followed by zeros. 1e-400 is too small for a double and
    // becomes zero, not an error, unlike 1e400 in the SyntaxErrors test.
    const struct {
        std::string input;
        std::string compact;
    } cases[] = {
        {" \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" : { } }\n ", R"({"a":[1,2],"b":{}})"},
        {R"("\/\u00e9\u00E9")", "\"/éé\""},
        {R"("\b\f")", R"("\u0008\u000c")"},
        {R"("<&>")", R"("\u003c\u0026\u003e")"},
        {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
        {R"({"a":{"x":1},"a":null})", R"({"a":null})"},
        {"1.0", "1"},
        {"1e2", "100"},
        {"1E+2", "100"},
        {"-0", "0"},
        {"-0.0", "-0"},
        {"1E-7", "1e-7"},
        {"0.0000001", "1e-7"},
        {"1e21", "1e+21"},
        {"100000000000000000000", "100000000000000000000"},
        {"18446744073709551616", "18446744073709552000"},
        {"-9223372036854775809", "-9223372036854776000"},
        {"1e-400", "0"},
        {"-1e-400", "-0"},
        {"0.30000000000000004", "0.30000000000000004"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Write(MustParse(c.input), Style::Compact), c.compact) << c.input;
    }
}

// The stored type depends on how the number is spelled and on its size: int64 if it fits, then
// uint64, then double. Object::Get relies on this when it decides whether a member may be read as
// an integer.
TEST(JsonParse, NumberTypes) {
    EXPECT_TRUE(MustParse("9223372036854775807").is_number_integer());
    // A positive number that fits int64 is held as signed, so unsigned storage means that the
    // value is above INT64_MAX.
    EXPECT_FALSE(MustParse("9223372036854775807").is_number_unsigned());
    EXPECT_EQ(MustParse("9223372036854775807").get<std::int64_t>(), INT64_MAX);
    EXPECT_EQ(MustParse("-9223372036854775808").get<std::int64_t>(), INT64_MIN);
    // One more than INT64_MAX: the smallest number that needs the unsigned type.
    EXPECT_TRUE(MustParse("9223372036854775808").is_number_unsigned());
    EXPECT_EQ(MustParse("18446744073709551615").get<std::uint64_t>(), UINT64_MAX);
    // One more than UINT64_MAX: no integer type holds it, so it falls back to a double and loses
    // precision.
    EXPECT_TRUE(MustParse("18446744073709551616").is_number_float());
    // A fraction or an exponent makes a double even when the value is whole. That is why reading
    // 1e3 into an int64 is refused in WrongTypesAreDecodeErrors.
    EXPECT_TRUE(MustParse("1.0").is_number_float());
    EXPECT_TRUE(MustParse("1e2").is_number_float());
    EXPECT_EQ(MustParse("[-3]")[0].get<std::int64_t>(), -3);
}

// Whatever the input holds, the decoded string is valid UTF-8. A surrogate escape without its
// partner becomes one U+FFFD (bytes EF BF BD), and so does each raw byte that is not part of a
// well-formed sequence.
TEST(JsonParse, StringsDecodeEscapesAndRepairUtf8) {
    const struct {
        std::string literal;
        std::string bytes;
    } cases[] = {
        {R"("\ud83d\ude00")", "😀"},
        {R"("\uD83D\uDE00")", "😀"},
        {R"("\ud800")", "\xEF\xBF\xBD"},    // lone high surrogate
        {R"("\udc00x")", "\xEF\xBF\xBDx"},  // lone low surrogate
        {R"("\ud800\u0041")",
         "\xEF\xBF\xBD"
         "A"},  // high followed by no low
        {R"("\ud800\ud800\udc00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
        {R"("\ud800\n")", "\xEF\xBF\xBD\n"},
        {R"("\u0000")", std::string(1, '\0')},
        {"\"a\xff"
         "b\"",
         "a\xEF\xBF\xBD"
         "b"},
        {"\"\xe2\x82x\"", "\xEF\xBF\xBD\xEF\xBF\xBDx"},  // truncated sequence: one per byte
        {"\"\xc0\xaf\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},    // overlong form
        {"\"\xed\xa0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
        {"\"\xf4\x90\x80\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\"\xf4\x8f\xbf\xbf\"", "\xf4\x8f\xbf\xbf"},  // U+10FFFF is fine
        {"\"\xe2\x82\xac\"", "€"},
    };
    for (const auto& c : cases) {
        Value v = MustParse(c.literal);
        // Stops before get<std::string>() is called on a value of another type.
        ASSERT_TRUE(v.is_string()) << c.literal;
        EXPECT_EQ(v.get<std::string>(), c.bytes) << c.literal;
    }
    // Keys are decoded the same way.
    EXPECT_TRUE(MustParse("{\"\\u00e9\xff\":1}").contains("é\xEF\xBF\xBD"));
}

// The same duplicate rule as for small objects, with enough members that a parser using a
// different lookup for large objects would be exercised too.
TEST(JsonParse, DuplicateKeysInLargeObjects) {
    std::string text = "{";
    // Every member ends in a comma, which is valid only because more members are appended after
    // the loop.
    for (int i = 0; i < 40; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += R"("k3":"three","k39":"last","k0":null})";
    Value v = MustParse(text);
    // 40 distinct keys plus three repeats: the repeats replace values and add no members.
    ASSERT_EQ(v.size(), 40u);
    // "k0" is repeated at the very end of the text but stays first, so a repeat overwrites in
    // place and does not move the member.
    EXPECT_EQ(v.begin().key(), "k0");
    EXPECT_TRUE(v["k0"].is_null());
    EXPECT_EQ(v["k3"], "three");
    EXPECT_EQ(v["k39"], "last");
    EXPECT_EQ(v["k20"], 20);
}

// The whole message is compared, since it is what a user sees. Text that is only cut short reports
// the end of input, while a wrong byte is named with the place where the parser met it: "tru" is
// unfinished, "trux" has a wrong fourth letter.
TEST(JsonParse, SyntaxErrors) {
    // In the raw strings the closing )" belongs to C++, so R"({"a")" is the input {"a" without its
    // closing brace. The offending byte is shown as a code point of its own: 0xEF, the first byte
    // of a byte order mark, appears as ï. "01" fails after the top-level value because a leading 0
    // already completes the number. 1e400 is correct syntax but exceeds the range of a double,
    // hence the different wording.
    const struct {
        std::string input;
        std::string error;
    } cases[] = {
        {"", "unexpected end of JSON input"},
        {" \n\t", "unexpected end of JSON input"},
        {"[1,2", "unexpected end of JSON input"},
        {R"({"a":"b)", "unexpected end of JSON input"},
        {R"({"a")", "unexpected end of JSON input"},
        {R"({"a":)", "unexpected end of JSON input"},
        {R"("\u12)", "unexpected end of JSON input"},
        {"tru", "unexpected end of JSON input"},
        {"-", "unexpected end of JSON input"},
        {"x", "invalid character 'x' looking for beginning of value"},
        {"'a'", R"(invalid character '\'' looking for beginning of value)"},
        {"\x01", R"(invalid character '\x01' looking for beginning of value)"},
        {"\\", R"(invalid character '\\' looking for beginning of value)"},
        {"\x80", R"(invalid character '\u0080' looking for beginning of value)"},
        {"\xef\xbb\xbf{}", "invalid character 'ï' looking for beginning of value"},
        {"[1,]", "invalid character ']' looking for beginning of value"},
        {"{\"a\":}", "invalid character '}' looking for beginning of value"},
        {"+1", "invalid character '+' looking for beginning of value"},
        {".5", "invalid character '.' looking for beginning of value"},
        {"{1:2}", "invalid character '1' looking for beginning of object key string"},
        {R"({"a":1,})", "invalid character '}' looking for beginning of object key string"},
        {"{'a':1}", R"(invalid character '\'' looking for beginning of object key string)"},
        {R"({"a" 1})", "invalid character '1' after object key"},
        {R"({"a",1})", "invalid character ',' after object key"},
        {R"({"a":1 "b":2})", R"(invalid character '"' after object key:value pair)"},
        {R"({"a":1])", "invalid character ']' after object key:value pair"},
        {"[1 2]", "invalid character '2' after array element"},
        {"[1}", "invalid character '}' after array element"},
        {"[1x]", "invalid character 'x' after array element"},
        {"{} x", "invalid character 'x' after top-level value"},
        {"[1]]", "invalid character ']' after top-level value"},
        {"01", "invalid character '1' after top-level value"},
        {"1 2", "invalid character '2' after top-level value"},
        {"\"a\nb\"", R"(invalid character '\n' in string literal)"},
        {"\"a\tb\"", R"(invalid character '\t' in string literal)"},
        {"\"a\x1f\"", R"(invalid character '\x1f' in string literal)"},
        {R"("\x")", "invalid character 'x' in string escape code"},
        {R"("\U0041")", "invalid character 'U' in string escape code"},
        {R"("\'")", R"(invalid character '\'' in string escape code)"},
        {R"("\u12g4")", R"(invalid character 'g' in \u hexadecimal character escape)"},
        {R"("\ud800\u12g4")", R"(invalid character 'g' in \u hexadecimal character escape)"},
        {"tx", "invalid character 'x' in literal true (expecting 'r')"},
        {"trux", "invalid character 'x' in literal true (expecting 'e')"},
        {"nul1", "invalid character '1' in literal null (expecting 'l')"},
        {"fAlse", "invalid character 'A' in literal false (expecting 'a')"},
        {"truex", "invalid character 'x' after top-level value"},
        {"-x", "invalid character 'x' in numeric literal"},
        {"-.5", "invalid character '.' in numeric literal"},
        {"1.x", "invalid character 'x' after decimal point in numeric literal"},
        {"1.e5", "invalid character 'e' after decimal point in numeric literal"},
        {"1ex", "invalid character 'x' in exponent of numeric literal"},
        {"1e+", "unexpected end of JSON input"},
        {"1e400", "json: cannot unmarshal number 1e400 into value of type float64"},
        {"[-1.5e999]", "json: cannot unmarshal number -1.5e999 into value of type float64"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseError(c.input), c.error) << c.input;
    }
}

// Collects the streamed arrays as texts "key:element,element".
class RecordingSink : public ElementSink {
  public:
    explicit RecordingSink(std::string key) : key_(std::move(key)) {}
    // Compares exactly, with letter case, so a sink for "L" leaves an array under "l" in the
    // document.
    bool Streams(std::string_view key) override { return key == key_; }
    // Starts a new text for each array, so a key that streams twice gives two entries. The
    // trailing colon also tells Element that nothing has been added yet.
    void Begin(std::string_view key) override { arrays.push_back(std::string(key) + ":"); }
    void Element(Value element) override {
        // No compact JSON text ends in a colon, so a colon in last place can only be the one from
        // Begin and the element is the first. Begin must have run before this, because back() on
        // an empty vector is undefined.
        if (arrays.back().back() != ':') arrays.back() += ',';
        arrays.back() += Write(element, Style::Compact);
    }
    std::vector<std::string> arrays;

  private:
    std::string key_;
};

// Only arrays that are direct members of the top-level object are offered to the sink. Their
// elements are handed over one by one and the document keeps an empty array in their place.
TEST(JsonParse, StreamsTopLevelArraysToASink) {
    // In the first case the inner "L" belongs to an element, so it arrives as part of that
    // element's text. In the second both arrays are streamed, although the string that comes last
    // replaces them in the document: what a sink has received is not taken back. A top-level
    // array, as in the fourth case, streams nothing.
    struct {
        std::string_view text;
        std::string document;  // what stays in the parsed document
        std::vector<std::string> arrays;
    } cases[] = {
        {R"({"a":1,"L":[1,{"L":[2]},[3]],"b":[4]})",
         R"({"a":1,"L":[],"b":[4]})",
         {"L:1,{\"L\":[2]},[3]"}},
        {R"({"L":[],"L":[5],"L":"x"})", R"({"L":"x"})", {"L:", "L:5"}},
        {R"({"x":{"L":[1]}})", R"({"x":{"L":[1]}})", {}},
        {R"([{"L":[1]}])", R"([{"L":[1]}])", {}},
        {R"({"l":[1]})", R"({"l":[1]})", {}},
    };
    for (const auto& c : cases) {
        // The sink accumulates, so each case needs a fresh one.
        RecordingSink sink("L");
        std::string error;
        std::optional<Value> v = Parse(c.text, error, &sink);
        // The checks below dereference v, which is allowed only if the parse gave a value.
        ASSERT_TRUE(v) << c.text << ": " << error;
        EXPECT_EQ(Write(*v, Style::Compact), c.document) << c.text;
        EXPECT_EQ(sink.arrays, c.arrays) << c.text;
    }
    // A syntax error after streamed elements still fails the parse, with the
    // error the whole document gives.
    RecordingSink sink("L");
    std::string error;
    EXPECT_FALSE(Parse(R"({"L":[1,2],"b":tru})", error, &sink));
    EXPECT_EQ(error, ParseError(R"({"L":[1,2],"b":tru})"));
}

// No member is spelled exactly "Data", and both "data" and "DATA" match without regard to case, so
// the later one is chosen. KeyOf gives the spelling found in the document, not the one asked for,
// and must pick the same member as Find.
TEST(JsonObject, KeyOfNamesTheChosenMember) {
    Value v = MustParse(R"({"data":1,"DATA":2,"Other":3})");
    Object o(v, "R");
    ASSERT_NE(o.KeyOf("Data"), nullptr);
    EXPECT_EQ(*o.KeyOf("Data"), "DATA");
    EXPECT_EQ(*o.Find("Data"), 2);
    EXPECT_EQ(o.KeyOf("Missing"), nullptr);
}

TEST(JsonParse, NestingIsLimited) {
    // The limit is inclusive: 10000 open brackets are accepted and one more is refused.
    const int limit = 10000;
    const std::string arrays = std::string(limit, '[') + std::string(limit, ']');
    Value deep = MustParse(arrays);
    EXPECT_EQ(Write(deep, Style::Compact), arrays);

    // Objects count towards the limit just as arrays do.
    std::string objects;
    for (int i = 0; i < limit; ++i) objects += "{\"a\":";
    objects += "1" + std::string(limit, '}');
    EXPECT_EQ(Write(MustParse(objects), Style::Compact), objects);

    EXPECT_EQ(ParseError(std::string(limit + 1, '[') + std::string(limit + 1, ']')),
              "invalid character '[' exceeded max depth");
    // One object and 10000 arrays make 10001 levels, so both kinds share one count. The text is
    // also never closed, which shows that the depth is checked at the opening bracket, before the
    // end of input is reached.
    EXPECT_EQ(ParseError("{\"a\":" + std::string(limit, '[')),
              "invalid character '[' exceeded max depth");
    // Far deeper input fails at the limit instead of exhausting the stack.
    EXPECT_EQ(ParseError(std::string(1000000, '[')), "invalid character '[' exceeded max depth");
}

TEST(JsonWrite, EscapesStringsMadeInCode) {
    // The string of control characters is given its length of 6 because it starts with a NUL, at
    // which a plain literal would end. In "\xe2\x82<" the cut sequence must not swallow the "<",
    // which still gets its own escape.
    const struct {
        std::string value;
        std::string written;
    } cases[] = {
        {"Tom & Jerry", R"("Tom \u0026 Jerry")"},
        {"<a href=\"x\">", R"("\u003ca href=\"x\"\u003e")"},
        {std::string("\0\x01\x08\x0b\x0c\x1f", 6), R"("\u0000\u0001\u0008\u000b\u000c\u001f")"},
        {"\n\r\t\\/", R"("\n\r\t\\/")"},
        {"\x7f", "\"\x7f\""},
        {"a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         R"("a\u2028b\u2029")"},
        {"\xe2\x80\xaa", "\"\xe2\x80\xaa\""},  // U+202A is not special
        {"a\xff"
         "b",
         R"("a\ufffdb")"},
        {"\xe2\x82", R"("\ufffd\ufffd")"},
        {"\xe2\x82<", R"("\ufffd\ufffd\u003c")"},
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
        {"\xc3", R"("\ufffd")"},
        {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
        {"日本語 😀", "\"日本語 😀\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Write(Value(c.value), Style::Compact), c.written) << c.value;
        // The style changes only the layout between values, so a lone string is the same in both
        // forms.
        EXPECT_EQ(Write(Value(c.value), Style::Indent), c.written) << c.value;
        // Keys go through the same escaping as values, which matters because a key can hold the
        // same awkward bytes.
        Value object = Value::object();
        object[c.value] = 1;
        EXPECT_EQ(Write(object, Style::Compact), "{" + c.written + ":1}") << c.value;
    }
}

TEST(JsonWrite, NumbersMadeInCode) {
    // 3.0 is written as "3" and would therefore read back as an integer. Infinity and NaN have no
    // JSON form and become null.
    const struct {
        Value value;
        std::string written;
    } cases[] = {
        {Value(0), "0"},
        {Value(-42), "-42"},
        {Value(INT64_MIN), "-9223372036854775808"},
        {Value(UINT64_MAX), "18446744073709551615"},
        {Value(3.0), "3"},
        {Value(-2.5), "-2.5"},
        {Value(1e20), "100000000000000000000"},
        {Value(1e21), "1e+21"},
        {Value(1.5e300), "1.5e+300"},
        {Value(0.000001), "0.000001"},
        {Value(0.0000012), "0.0000012"},
        {Value(1.2e-7), "1.2e-7"},
        {Value(5e-324), "5e-324"},
        {Value(0.1 + 0.2), "0.30000000000000004"},
        {Value(123456.789e3), "123456789"},
        {Value(-1234.5678e-8), "-0.000012345678"},
        {Value(9.999999999999999e20), "999999999999999900000"},
        {Value(-0.0), "-0"},
        {Value(std::numeric_limits<double>::infinity()), "null"},
        {Value(std::numeric_limits<double>::quiet_NaN()), "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Write(c.value, Style::Compact), c.written) << c.written;
    }
}

// The indented form uses one tab per level and one space after the colon, and adds no newline at
// the end. Empty arrays and objects stay on one line.
TEST(JsonWrite, IndentedForm) {
    Value config = Value::object();
    config["WorksPath"] = "/home/x";
    config["ServicePort"] = "8080";
    EXPECT_EQ(Write(config, Style::Indent),
              "{\n\t\"WorksPath\": \"/home/x\",\n\t\"ServicePort\": \"8080\"\n}");
    EXPECT_EQ(Write(config, Style::Compact), R"({"WorksPath":"/home/x","ServicePort":"8080"})");

    Value nested = MustParse(
        R"({"a":[1,{"b":[],"c":"x\u0026y"}],"d":{},"e":null,"f":[[true]],"g":{"h":false}})");
    EXPECT_EQ(Write(nested, Style::Indent),
              "{\n"
              "\t\"a\": [\n"
              "\t\t1,\n"
              "\t\t{\n"
              "\t\t\t\"b\": [],\n"
              "\t\t\t\"c\": \"x\\u0026y\"\n"
              "\t\t}\n"
              "\t],\n"
              "\t\"d\": {},\n"
              "\t\"e\": null,\n"
              "\t\"f\": [\n"
              "\t\t[\n"
              "\t\t\ttrue\n"
              "\t\t]\n"
              "\t],\n"
              "\t\"g\": {\n"
              "\t\t\"h\": false\n"
              "\t}\n"
              "}");

    // Elements directly inside a top-level array are indented by one tab, like the members of a
    // top-level object.
    EXPECT_EQ(Write(MustParse(R"(["a","b"])"), Style::Indent), "[\n\t\"a\",\n\t\"b\"\n]");
    EXPECT_EQ(Write(Value::array(), Style::Indent), "[]");
    EXPECT_EQ(Write(Value::object(), Style::Indent), "{}");
    EXPECT_EQ(Write(Value(), Style::Indent), "null");
    EXPECT_EQ(Write(Value("s"), Style::Indent), "\"s\"");
}

// Goes from compact to indented and back, so the layout may add only whitespace that the parser
// skips. The escaped newline in "a\nb" has to survive next to the real newlines of the layout.
TEST(JsonWrite, IndentedTextParsesBack) {
    const std::string compact =
        R"({"Data":[{"DataType":"image","Template":{"FileTitle":"a\nb \u003c"}}],"x":[]})";
    EXPECT_EQ(Write(MustParse(Write(MustParse(compact), Style::Indent)), Style::Compact), compact);
}

// Keys match under Unicode simple case folding, not just ASCII. The Kelvin sign U+212A folds to
// "k" and the long s U+017F folds to "s", so "KEY" and "Size" find the two escaped members.
TEST(JsonObject, MatchesKeysWithoutLetterCase) {
    Value v = MustParse(
        R"({"WORKSPATH":"/w","serviceport":"8080","Unknown":[1],"convertpng":true,"N":-3,)"
        R"("\u212aey":"kelvin","\u017fize":"long s"})");
    Object o(v, "ProgramConfigData");
    std::string works, port, key, size;
    bool convert = false;
    std::int64_t n = 0;
    EXPECT_TRUE(o.Get("WorksPath", works));
    EXPECT_TRUE(o.Get("ServicePort", port));
    EXPECT_TRUE(o.Get("ConvertPNG", convert));
    EXPECT_TRUE(o.Get("n", n));
    EXPECT_TRUE(o.Get("KEY", key));
    EXPECT_TRUE(o.Get("Size", size));
    EXPECT_EQ(works, "/w");
    EXPECT_EQ(port, "8080");
    EXPECT_TRUE(convert);
    EXPECT_EQ(n, -3);
    EXPECT_EQ(key, "kelvin");
    EXPECT_EQ(size, "long s");
    // Folding compares whole keys: neither a shorter nor a longer name matches, and an accented
    // letter differs from the plain one.
    EXPECT_EQ(o.Find("WorksPat"), nullptr);
    EXPECT_EQ(o.Find("WorksPathX"), nullptr);
    EXPECT_EQ(o.Find("Ünknown"), nullptr);
}

// Keys fold exactly as names do elsewhere in the program: "İ" has no simple
// folding, so it matches neither "i" nor "I".
TEST(JsonObject, KeysFoldLikeNames) {
    Value v = MustParse(R"({"\u0130d":"dotted","STRASSE":"ss","stra\u00dfe":"sharp s"})");
    Object o(v, "Fold");
    struct {
        std::string key;
        const char* want;  // nullptr: no member matches
    } cases[] = {
        {"id", nullptr},   {"ID", nullptr}, {"\u0130D", "dotted"}, {"STRA\u1E9EE", "sharp s"},
        {"strasse", "ss"},
    };
    for (const auto& c : cases) {
        const Value* found = o.Find(c.key);
        if (c.want == nullptr) {
            EXPECT_EQ(found, nullptr) << c.key;
            // Asks the shared folding function the same question, so the object lookup and
            // base::EqualFold cannot drift apart here unnoticed.
            EXPECT_FALSE(base::EqualFold(c.key, "\u0130d")) << c.key;
        } else {
            ASSERT_NE(found, nullptr) << c.key;
            EXPECT_EQ(found->get<std::string>(), c.want) << c.key;
        }
    }
}

// An exact match wins over a folded one wherever it stands. Among folded matches the last one
// wins. Null members are passed over first, so with "name":"folded" and "Name":null the folded
// member is read although the other is spelled exactly.
TEST(JsonObject, ChoosesAmongSeveralMatches) {
    const struct {
        std::string json;
        std::string expected;  // value read for key "Name"
    } cases[] = {
        {R"({"Name":"exact","name":"folded"})", "exact"},
        {R"({"name":"folded","Name":"exact"})", "exact"},
        {R"({"NAME":"first","name":"last"})", "last"},
        {R"({"Name":"first","Name":"last"})", "last"},
        {R"({"name":"folded","Name":null})", "folded"},
        {R"({"name":"folded","NAME":null})", "folded"},
    };
    for (const auto& c : cases) {
        Value v = MustParse(c.json);
        std::string out;
        EXPECT_TRUE(Object(v, "R").Get("Name", out)) << c.json;
        EXPECT_EQ(out, c.expected) << c.json;
    }
}

// Get returns false and does not touch its output when the member is null or absent, so a caller
// can set defaults first and read over them.
TEST(JsonObject, NullAndAbsentLeaveFieldsUnchanged) {
    // A document of nulls, and null itself, which reads as an empty record.
    const Value nulls = MustParse(R"({"S":null,"B":null,"I":null,"T":null})");
    const Value null;
    // Both documents must behave alike: one has the members as nulls, the other has no members at
    // all.
    for (const Value* doc : {&nulls, &null}) {
        Object o(*doc, "R");
        std::string s = "keep";
        bool b = true;
        std::int64_t i = 7;
        Time t;
        t.unixSeconds = 99;
        // "S" is read into all four types because null is not a type error for any of them.
        for (std::string_view key : {"S", "Missing"}) {
            EXPECT_FALSE(o.Get(key, s));
            EXPECT_FALSE(o.Get(key, b));
            EXPECT_FALSE(o.Get(key, i));
            EXPECT_FALSE(o.Get(key, t));
            // Find treats a null member as absent too, so callers need not test the result for
            // null values.
            EXPECT_EQ(o.Find(key), nullptr);
        }
        EXPECT_FALSE(o.Get("B", b));
        EXPECT_FALSE(o.Get("I", i));
        EXPECT_FALSE(o.Get("T", t));
        EXPECT_EQ(s, "keep");
        EXPECT_TRUE(b);
        EXPECT_EQ(i, 7);
        EXPECT_EQ(t.unixSeconds, 99);
    }
}

// The variables start with values other than the expected ones, so a Get that returned true
// without storing would show. An empty string and false count as present, unlike null.
TEST(JsonObject, ReadsEachType) {
    Value v = MustParse(R"({"S":"","B":false,"Big":9223372036854775807,"Min":-9223372036854775808,)"
                        R"("T":"2026-01-01T10:00:00.25+02:00"})");
    Object o(v, "R");
    std::string s = "x";
    bool b = true;
    std::int64_t big = 0, min = 0;
    Time t;
    EXPECT_TRUE(o.Get("S", s));
    EXPECT_TRUE(o.Get("B", b));
    EXPECT_TRUE(o.Get("Big", big));
    EXPECT_TRUE(o.Get("Min", min));
    EXPECT_TRUE(o.Get("T", t));
    EXPECT_EQ(s, "");
    EXPECT_FALSE(b);
    EXPECT_EQ(big, INT64_MAX);
    EXPECT_EQ(min, INT64_MIN);
    // The offset and the fraction are kept as read, not converted to UTC.
    EXPECT_EQ(FormatRFC3339(t), "2026-01-01T10:00:00.25+02:00");
    // 10:00 at +02:00 is 08:00 UTC. Midnight of that day is 1767225600, and 8 hours add 28800. The
    // quarter second is not part of this count.
    EXPECT_EQ(t.unixSeconds, 1767254400);
}

// The message names the record and the key as the caller asked for it, even though the document
// spells it in lower case. An integer read also quotes the refused number: 1e3 is held as a
// double, so it is refused and shown as 1000. A string that is no valid time gives the time
// parser's own message, without the field.
TEST(JsonObject, WrongTypesAreDecodeErrors) {
    enum class Kind { String, Bool, Int, Time };
    const struct {
        std::string member;  // JSON of the value of key "ImageResizeHeight"
        Kind kind;
        std::string error;
    } cases[] = {
        {"1200", Kind::String,
         "json: cannot unmarshal number into field ArchiveConfigData.ImageResizeHeight of type "
         "string"},
        {"true", Kind::String,
         "json: cannot unmarshal bool into field "
         "ArchiveConfigData.ImageResizeHeight of type string"},
        {"[]", Kind::String,
         "json: cannot unmarshal array into field "
         "ArchiveConfigData.ImageResizeHeight of type string"},
        {"{}", Kind::String,
         "json: cannot unmarshal object into field "
         "ArchiveConfigData.ImageResizeHeight of type string"},
        {R"("true")", Kind::Bool,
         "json: cannot unmarshal string into field "
         "ArchiveConfigData.ImageResizeHeight of type bool"},
        {"1", Kind::Bool,
         "json: cannot unmarshal number into field "
         "ArchiveConfigData.ImageResizeHeight of type bool"},
        {R"("5")", Kind::Int,
         "json: cannot unmarshal string into field "
         "ArchiveConfigData.ImageResizeHeight of type int64"},
        {"1.5", Kind::Int,
         "json: cannot unmarshal number 1.5 into field "
         "ArchiveConfigData.ImageResizeHeight of type int64"},
        {"1e3", Kind::Int,
         "json: cannot unmarshal number 1000 into field "
         "ArchiveConfigData.ImageResizeHeight of type int64"},
        {"9223372036854775808", Kind::Int,
         "json: cannot unmarshal number 9223372036854775808 into field "
         "ArchiveConfigData.ImageResizeHeight of type int64"},
        {"0", Kind::Time,
         "json: cannot unmarshal number into field "
         "ArchiveConfigData.ImageResizeHeight of type Time"},
        {R"("yesterday")", Kind::Time,
         R"(parsing time "yesterday" as "2006-01-02T15:04:05Z07:00": cannot parse "yesterday" )"
         R"(as "2006")"},
        {R"("2026-02-30T00:00:00Z")", Kind::Time,
         R"(parsing time "2026-02-30T00:00:00Z": day out of range)"},
    };
    for (const auto& c : cases) {
        Value v = MustParse(R"({"Other":"x","imageresizeheight":)" + c.member + "}");
        Object o(v, "ArchiveConfigData");
        std::string s = "keep";
        bool b = true;
        std::int64_t i = 7;
        Time t;
        try {
            switch (c.kind) {
                // The type of the output variable selects the overload of Get, and so the type
                // named in the message.
                case Kind::String:
                    o.Get("ImageResizeHeight", s);
                    break;
                case Kind::Bool:
                    o.Get("ImageResizeHeight", b);
                    break;
                case Kind::Int:
                    o.Get("ImageResizeHeight", i);
                    break;
                case Kind::Time:
                    o.Get("ImageResizeHeight", t);
                    break;
            }
            // Reached only if Get returned, so a missing exception fails the test instead of
            // passing silently.
            ADD_FAILURE() << "no error for " << c.member;
        } catch (const DecodeError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.member;
        }
        // A failed read leaves the output as it was, whichever type was asked for.
        EXPECT_EQ(s, "keep");
        EXPECT_TRUE(b);
        EXPECT_EQ(i, 7);
        EXPECT_TRUE(t.IsZero());
    }
}

// The constructor itself refuses a document that is not an object, so an Object that exists can be
// read from. Null is the exception and reads as an empty record, as shown in
// NullAndAbsentLeaveFieldsUnchanged.
TEST(JsonObject, RecordMustBeAnObject) {
    for (const char* text : {"[]", "\"x\"", "1", "true"}) {
        Value v = MustParse(text);
        try {
            Object o(v, "BuildLog");
            ADD_FAILURE() << "no error for " << text;
        } catch (const DecodeError& e) {
            EXPECT_EQ(std::string(e.what()), "json: cannot unmarshal " + std::string(TypeName(v)) +
                                                 " into value of type BuildLog")
                << text;
        }
    }
    Value v = MustParse(R"({"Data":[1]})");
    Object o(v, "BuildLog");
    try {
        // For a caller that checks a member's type itself: TypeError throws the same kind of
        // message as Get. The field name comes from the first argument, the found type from the
        // value and the wanted type from the last argument.
        o.TypeError("Data", *o.Find("data"), "[]LogData");
        ADD_FAILURE() << "TypeError returned";
    } catch (const DecodeError& e) {
        EXPECT_STREQ(e.what(),
                     "json: cannot unmarshal array into field BuildLog.Data of type []LogData");
    }
}

// These are the words used in the decode errors. Integers and doubles share "number", so a message
// does not reveal how a number is stored.
TEST(JsonTypeName, NamesEachType) {
    const struct {
        std::string json;
        std::string name;
    } cases[] = {
        {"null", "null"},   {"true", "bool"},  {"1", "number"},
        {"-1", "number"},   {"1.5", "number"}, {"1e30", "number"},
        {"\"\"", "string"}, {"[]", "array"},   {"{}", "object"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TypeName(MustParse(c.json)), c.name) << c.json;
    }
}

}  // namespace
}  // namespace vantorel::json
