/*
 * Turns the row text described in the header into XmCell, XmPattern and XmModule values, loads
 * them through build_xm and load_module, and steps the loaded song with sequencer_tick. Parsing
 * works bottom-up: split cuts a row into channel strings, and parse_cell splits a cell on
 * whitespace and hands each field to hex_byte, note_number or effect_number, throwing
 * std::invalid_argument on any bad field. The run helpers all act on loaded_song(), so load_script
 * must come first; run_probe_cases does both for each table entry.
 */
#include "tests/support/song_script.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "engine/engine.h"

namespace {

uint8_t hex_byte_or_throw(const std::string& text) {
    // Only exactly two characters reach hex_byte; "5" or "050" become -1 and throw, as does a
    // negative result from hex_byte.
    const int byte = text.size() == 2 ? hex_byte(text) : -1;
    if (byte < 0) throw std::invalid_argument("two hex digits expected: " + text);
    return uint8_t(byte);
}

// A field made only of '.' and '-' is none at any length, so "." and "----" count; an empty string
// counts too.
bool is_none(const std::string& text) { return text.find_first_not_of(".-") == std::string::npos; }

uint8_t parse_note(const std::string& text) {
    if (is_none(text)) return 0;
    const int note = note_number(text);
    if (note < 0) throw std::invalid_argument("bad note: " + text);
    return uint8_t(note);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    // getline drops a trailing empty field, so "a|" would give only {"a"}; this restores {"a",
    // ""}. An empty row ends up as one empty cell.
    if (!text.empty() && text.back() == separator) parts.push_back("");
    if (parts.empty()) parts.push_back("");
    return parts;
}

}  // namespace

XmCell parse_cell(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> fields;
    // operator>> splits on any whitespace, so extra spaces are harmless; an empty cell gives no
    // fields and a default XmCell.
    for (std::string field; in >> field;) fields.push_back(field);
    if (fields.size() > 4) throw std::invalid_argument("too many fields: " + text);
    XmCell cell;
    if (fields.size() > 0) cell.note = parse_note(fields[0]);
    if (fields.size() > 1 && !is_none(fields[1])) cell.instrument = hex_byte_or_throw(fields[1]);
    if (fields.size() > 2 && !is_none(fields[2])) cell.volume_column = hex_byte_or_throw(fields[2]);
    if (fields.size() > 3 && !is_none(fields[3])) {
        // The effect is one character for effect_number plus two hex digits: "A0F" gives the
        // effect for 'A' and param 0x0F.
        if (fields[3].size() != 3) throw std::invalid_argument("bad effect: " + fields[3]);
        const int effect = effect_number(fields[3][0]);
        if (effect < 0) throw std::invalid_argument("bad effect: " + fields[3]);
        cell.effect = uint8_t(effect);
        cell.param = hex_byte_or_throw(fields[3].substr(1));
    }
    return cell;
}

XmPattern script_pattern(const std::vector<std::string>& rows) {
    XmPattern pattern;
    pattern.rows = uint16_t(rows.size());
    // The first row fixes the channel count; rows.at(0) throws std::out_of_range on an empty
    // pattern.
    const size_t channels = split(rows.at(0), '|').size();
    for (const std::string& row : rows) {
        const std::vector<std::string> cells = split(row, '|');
        if (cells.size() != channels) throw std::invalid_argument("channel count differs: " + row);
        for (const std::string& cell : cells) pattern.cells.push_back(parse_cell(cell));
    }
    return pattern;
}

XmModule script_module(const std::vector<std::vector<std::string>>& patterns) {
    XmModule module;
    module.channels = uint16_t(split(patterns.at(0).at(0), '|').size());
    module.order.clear();
    for (const auto& rows : patterns) {
        // Each order entry is the index the pattern is about to take, giving 0, 1, 2 and so on.
        module.order.push_back(uint8_t(module.patterns.size()));
        module.patterns.push_back(script_pattern(rows));
    }
    module.song_length = uint16_t(module.order.size());
    // Replaces any default instruments with one plain_instrument of the default length 1000.
    module.instruments = {plain_instrument()};
    return module;
}

XmInstrument plain_instrument(uint32_t length) {
    XmSample sample;
    for (uint32_t i = 0; i < length; ++i) sample.values.push_back(int16_t(i % 64));
    XmInstrument instrument;
    instrument.samples = {sample};
    return instrument;
}

// A failed ASSERT here returns only from load_script; the calling test carries on unless it checks
// for fatal failures.
void load_script(const XmModule& module) { ASSERT_NE(load_module(build_xm(module)), 0) << "module did not load"; }

std::string run_trace(int ticks, bool no_loop) {
    std::string trace;
    for (int i = 0; i < ticks; ++i) {
        // tick is read before the call, while order and row are read after it.
        const bool row_tick = loaded_song().tick == 0;
        const bool going = sequencer_tick(loaded_song(), no_loop);
        if (!trace.empty()) trace += ' ';
        trace += row_tick ? std::to_string(loaded_song().order) + "." + std::to_string(loaded_song().row) : ".";
        // The "!" joins the entry of the call that returned false, and no further ticks run.
        if (!going) return trace + "!";
    }
    return trace;
}

bool run_ticks(int ticks, bool no_loop) {
    for (int i = 0; i < ticks; ++i)
        if (!sequencer_tick(loaded_song(), no_loop)) return false;
    return true;
}

std::vector<std::string> probe_ticks(int ticks, const std::function<std::string(const Channel&)>& probe) {
    std::vector<std::string> values;
    // A tick that ends the song is not probed, so the result can be shorter than ticks and then
    // differs from expected.
    for (int i = 0; i < ticks && sequencer_tick(loaded_song(), false); ++i) values.push_back(probe(channel(0)));
    return values;
}

void run_probe_cases(const std::vector<ProbeCase>& cases, const std::vector<XmInstrument>& instruments, bool linear) {
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        XmModule module = script_module({c.rows});
        module.speed = c.speed;
        module.flags = linear ? 1 : 0;
        if (!instruments.empty()) module.instruments = instruments;
        load_script(module);
        // Speed 0 counts as one tick per row; three rows at speed 6 give 18 ticks and 18 probe
        // values.
        const int ticks = int(c.rows.size()) * (c.speed == 0 ? 1 : c.speed);
        EXPECT_EQ(probe_ticks(ticks, c.probe), c.expected);
    }
}
