/*
 * Turns the JSON catalogue printed by sonafex-cli into CliCodec and CliFormat records for the
 * tests. A recursive reader first builds a tree of values from the whole text, and only then are
 * the expected fields copied out by name. Malformed text, a missing field or a non-numeric number
 * throws inside, and the parse function turns that into an empty catalogue. The installed
 * catalogue is fetched by running the tool once per test process and shared from then on.
 */
#include "cli_catalog.h"

#include <map>
#include <stdexcept>

#include "process_runner.h"

namespace {
// A small reader for the JSON sonafex-cli writes: objects, arrays, strings and unsigned numbers.
struct Value {
  // No kind is recorded, so an empty string, object and array all look alike.
  std::string text;  // a string, or a number's digits
  std::map<std::string, Value> fields;
  std::vector<Value> items;
};

class Reader {
 public:
  explicit Reader(const std::string& s) : s_(s) {}
  Value Parse() {
    Value v = ParseValue();
    Space();
    if (pos_ != s_.size()) throw std::runtime_error("trailing text");
    return v;
  }

 private:
  void Space() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\t' || s_[pos_] == '\r')) ++pos_;
  }
  char Peek() {
    Space();
    if (pos_ >= s_.size()) throw std::runtime_error("unexpected end");
    return s_[pos_];
  }
  void Expect(char c) {
    if (Peek() != c) throw std::runtime_error(std::string("expected ") + c);
    ++pos_;
  }
  std::string ParseString() {
    Expect('"');
    std::string out;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      char c = s_[pos_++];
      if (c == '\\' && pos_ < s_.size()) {
        c = s_[pos_++];
        if (c == 'n')
          c = '\n';
        else if (c == 't')
          c = '\t';
        else if (c == 'r')
          c = '\r';
        else if (c == 'u') {  // the tests' names are ASCII; keep the escape as text
          out += "\\u";
          continue;
        }
      }
      out += c;
    }
    Expect('"');
    return out;
  }
  Value ParseValue() {
    Value v;
    // Peek skips blanks but does not consume c, so ParseString still finds its opening quote and
    // the digit loop its first digit.
    const char c = Peek();
    if (c == '{') {
      ++pos_;
      if (Peek() == '}') return ++pos_, v;
      for (;;) {
        const std::string key = ParseString();
        Expect(':');
        // A repeated key keeps its last value.
        v.fields[key] = ParseValue();
        if (Peek() == ',') {
          ++pos_;
          continue;
        }
        Expect('}');
        return v;
      }
    }
    if (c == '[') {
      ++pos_;
      if (Peek() == ']') return ++pos_, v;
      for (;;) {
        v.items.push_back(ParseValue());
        if (Peek() == ',') {
          ++pos_;
          continue;
        }
        Expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.text = ParseString();
      return v;
    }
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') v.text += s_[pos_++];
    // Reached by a minus sign, true, false or null, and by a comma with no array item after it.
    if (v.text.empty()) throw std::runtime_error("unexpected character");
    return v;
  }

  const std::string& s_;
  std::size_t pos_ = 0;
};

unsigned Number(const Value& object, const char* key) {
  return static_cast<unsigned>(std::stoul(object.fields.at(key).text));
}
}  // namespace

std::vector<CliCodec> ParseCliCatalog(const std::string& json) {
  std::vector<CliCodec> codecs;
  try {
    // The loop's range keeps the temporary tree alive, because items is a direct member of it.
    for (const Value& c : Reader(json).Parse().items) {
      CliCodec codec;
      codec.index = static_cast<int>(Number(c, "index"));
      codec.name = c.fields.at("name").text;
      codec.shortName = c.fields.at("shortName").text;
      for (const Value& f : c.fields.at("formats").items) {
        CliFormat format;
        format.index = static_cast<int>(Number(f, "index"));
        format.label = f.fields.at("label").text;
        format.formatTag = Number(f, "formatTag");
        format.channels = Number(f, "channels");
        format.samplesPerSec = Number(f, "samplesPerSec");
        format.avgBytesPerSec = Number(f, "avgBytesPerSec");
        format.blockAlign = Number(f, "blockAlign");
        format.bitsPerSample = Number(f, "bitsPerSample");
        codec.formats.push_back(format);
      }
      codecs.push_back(codec);
    }
  } catch (const std::exception&) {
    // Drops codecs already read too, so callers never see a partial list.
    codecs.clear();  // the tests then fail on the count
  }
  return codecs;
}

const char* CliPath() { return SONAFEX_CLI; }

const std::vector<CliCodec>& InstalledCatalog() {
  // Callers may keep pointers into this list, as it is never changed after the first call.
  static const std::vector<CliCodec> catalog = ParseCliCatalog(RunProcess({CliPath(), "--list", "--json"}).out);
  return catalog;
}
