// The public song interface (include/orna/song.h) over the song context:
// an OrnaSong is a SongContext, opened at the rate its program asks, with
// the load's failure handed back to the caller. Plain computation: the file
// source is the one thing that calls the system, through the platform layer
// as every module source does.
#include "orna/song.h"

#include <string.h>

#include "player/context.h"
#include "player/render.h"
#include "player/player.h"
#include "player/song_length.h"
#include "song/song.h"

// The flags bits are masked with the context's own constants in open_song, so these checks keep
// the public bits and the context bits the same.
static_assert(ORNA_SONG_NO_LOOP == CONTEXT_NO_LOOP && ORNA_SONG_PAUSED == CONTEXT_PAUSED,
              "the song takes the context's flags");
static_assert(ORNA_MIN_RATE == MIN_OUTPUT_RATE && ORNA_MAX_RATE == MAX_OUTPUT_RATE, "the rates the context takes");
// The public codes are the loader's own numbers.
constexpr bool same(uint32_t a, uint32_t b) { return a == b; }
// Because the public codes equal the loader's numbers, open_song hands failure.error to the caller
// as the public code with no translation.
static_assert(same(ORNA_ERROR_CANNOT_READ, LOAD_CANNOT_READ) && same(ORNA_ERROR_NOT_XM, LOAD_NOT_XM) &&
                  same(ORNA_ERROR_UNSUPPORTED_VERSION, LOAD_UNSUPPORTED_VERSION) &&
                  same(ORNA_ERROR_TRUNCATED, LOAD_TRUNCATED) && same(ORNA_ERROR_LIMIT, LOAD_LIMIT) &&
                  same(ORNA_ERROR_NO_MEMORY, LOAD_NO_MEMORY),
              "the public failure codes");
// The limit a load reports goes into OrnaError::limit unchanged, so the public limit numbers have
// to match the loader's.
static_assert(same(ORNA_LIMIT_SONG_LENGTH, LIMIT_SONG_LENGTH) && same(ORNA_LIMIT_PATTERNS, LIMIT_PATTERNS) &&
                  same(ORNA_LIMIT_CHANNELS, LIMIT_CHANNELS) && same(ORNA_LIMIT_PATTERN_ROWS, LIMIT_PATTERN_ROWS) &&
                  same(ORNA_LIMIT_SAMPLES, LIMIT_SAMPLES) && same(ORNA_LIMIT_SAMPLE_HEADER, LIMIT_SAMPLE_HEADER) &&
                  same(ORNA_LIMIT_SAMPLE_LENGTH, LIMIT_SAMPLE_LENGTH),
              "the public limits");

namespace {

constexpr std::memory_order relaxed = std::memory_order_relaxed;

// An OrnaSong handle is the SongContext pointer that open_song returned, cast back.
SongContext* context_of(OrnaSong* song) { return reinterpret_cast<SongContext*>(song); }
const SongContext* context_of(const OrnaSong* song) { return reinterpret_cast<const SongContext*>(song); }

// Does nothing when the caller passed no error record. Each field is set only for the code it
// belongs to, and the rest stay zero from the memset.
void report(OrnaError* error, uint32_t code, const LoadFailure& failure, const char* message) {
    if (error == nullptr) return;
    memset(error, 0, sizeof *error);
    error->code = code;
    if (code == ORNA_ERROR_TRUNCATED) error->offset = failure.offset;
    if (code == ORNA_ERROR_LIMIT) error->limit = failure.limit;
    if (code == ORNA_ERROR_LIMIT || code == ORNA_ERROR_UNSUPPORTED_VERSION) error->value = failure.value;
    if (message) {
        // strncpy copies at most size-1 bytes, and the memset left the final byte zero, so a long
        // message is cut short and stays zero-terminated.
        strncpy(error->message, message, sizeof error->message - 1);
    } else if (code != ORNA_OK) {
        // Without an explicit message, a failure takes the loader's one-line description; ORNA_OK
        // with no message leaves the text empty.
        describe_load_failure(failure, error->message, sizeof error->message);
    }
}

// For the memory source, second carries the byte count; the file source passes 0. Arguments are
// checked before anything is loaded.
OrnaSong* open_song(SourceKind kind, const void* module, uintptr_t second, uint32_t rate, uint32_t flags,
                    OrnaError* error) {
    const LoadFailure none{};
    if (module == nullptr) {
        report(error, ORNA_ERROR_BAD_ARGUMENT, none, kind == SOURCE_FILE ? "no path given" : "no module given");
        return nullptr;
    }
    // The text names the same bounds as MIN_OUTPUT_RATE and MAX_OUTPUT_RATE. The rate is the one
    // the caller asked for, not OUTPUT_RATE.
    if (rate < MIN_OUTPUT_RATE || rate > MAX_OUTPUT_RATE) {
        report(error, ORNA_ERROR_BAD_ARGUMENT, none, "the rate is outside 8000 to 192000 frames per second");
        return nullptr;
    }
    LoadFailure failure{};
    SongContext* context =
        context_open(kind, module, second, flags & (CONTEXT_NO_LOOP | CONTEXT_PAUSED), rate, &failure);
    // A null context whose failure record still reads LOAD_OK is reported as out of memory, so a
    // null song never comes back with ORNA_OK.
    if (context == nullptr && failure.error == LOAD_OK) failure.error = LOAD_NO_MEMORY;
    report(error, context ? uint32_t(ORNA_OK) : failure.error, failure, nullptr);
    return reinterpret_cast<OrnaSong*>(context);
}

// A name field as the public interface hands it out: the song's own
// zero-terminated copy of the file's bytes.
const Instrument* instrument_at(const OrnaSong* song, uint32_t instrument) {
    if (song == nullptr) return nullptr;
    const Song& model = context_of(song)->song;
    // Every public instrument query goes through this check, which gives null for an index past
    // the count or a song with no instrument table.
    if (instrument >= model.instrument_count || model.instrument_table == nullptr) return nullptr;
    return &model.instrument_table[instrument];
}

}  // namespace

OrnaSong* orna_song_open_memory(const void* data, size_t size, uint32_t rate, uint32_t flags, OrnaError* error) {
    // The memory source counts in 32 bits: a buffer beyond that is read as
    // its first 4 GiB less one byte, which no module needs.
    const uintptr_t bytes = size > UINT32_MAX ? UINT32_MAX : uintptr_t(size);
    // A size above UINT32_MAX was clamped just above, so the source never sees a count it cannot
    // hold.
    return open_song(SOURCE_MEMORY, data, bytes, rate, flags, error);
}

OrnaSong* orna_song_open_file(const char* path, uint32_t rate, uint32_t flags, OrnaError* error) {
    return open_song(SOURCE_FILE, path, 0, rate, flags, error);
}

void orna_song_close(OrnaSong* song) { context_close(context_of(song)); }

uint32_t orna_song_read(OrnaSong* song, int16_t* frames, uint32_t count) {
    // A null song or buffer reads 0 frames, the same result as a drained song.
    if (song == nullptr || frames == nullptr) return 0;
    return context_read(*context_of(song), frames, count);
}

void orna_song_set_volume(OrnaSong* song, uint32_t level) {
    if (song) context_set_volume(*context_of(song), level);
}

void orna_song_pause(OrnaSong* song) {
    // Only the flag is stored. Per render.h, paused blocks are rendered silent, and context_read
    // keeps handing them out while report_slot stands still.
    if (song) context_of(song)->state->paused.store(1, relaxed);
}

void orna_song_resume(OrnaSong* song) {
    if (song) context_of(song)->state->paused.store(0, relaxed);
}

void orna_song_jump_to_order(OrnaSong* song, uint32_t position) {
    if (song) context_jump_to_order(*context_of(song), position);
}

void orna_song_seek(OrnaSong* song, uint32_t ms) {
    if (song) context_seek_ms(*context_of(song), ms);
}

uint32_t orna_song_get_levels(const OrnaSong* song) {
    if (song == nullptr) return 0;
    // Per render.h, the levels of the block handed out last sit in the report one slot ahead of
    // report_slot.
    return context_read_levels(*context_of(song)->state);
}

uint32_t orna_song_get_position(const OrnaSong* song) {
    if (song == nullptr) return 0;
    const PlayState& state = *context_of(song)->state;
    // The position is read from report_slot itself, the report of the block handed out last, not
    // the next slot the levels come from.
    return state.block_reports[state.report_slot.load(relaxed)].song_position.load(relaxed);
}

uint32_t orna_song_get_time(const OrnaSong* song) {
    return song ? context_of(song)->state->elapsed_ms.load(relaxed) : 0;
}

uint32_t orna_song_get_state(const OrnaSong* song) {
    if (song == nullptr) return PLAYER_STATE_IDLE;
    const SongContext& context = *context_of(song);
    // ended is tested first, so a song that ended while paused reports ENDED. It is set when the
    // last block is rendered, which can be before context_read has handed out those frames (see
    // context_drained).
    if (context.ended.load(relaxed)) return PLAYER_STATE_ENDED;
    return context.state->paused.load(relaxed) ? PLAYER_STATE_PAUSED : PLAYER_STATE_PLAYING;
}

void orna_song_get_info(const OrnaSong* song, OrnaSongInfo* info) {
    if (info == nullptr) return;
    // The memset means a null song leaves an all-zero record. It also starts the samples total at
    // zero for the loop below.
    memset(info, 0, sizeof *info);
    if (song == nullptr) return;
    const Song& model = context_of(song)->song;
    memcpy(info->title, model.title, sizeof info->title);
    memcpy(info->tracker, model.tracker, sizeof info->tracker);
    info->version = model.version;
    info->rate = model.output_rate;
    info->channels = uint32_t(model.channel_count);
    info->orders = model.song_length;
    info->restart_position = model.restart_position;
    info->patterns = model.file_pattern_count;
    info->instruments = model.instrument_count;
    // Sums each instrument's sample count through the bounds-checked public query. An instrument
    // with no samples adds 0.
    for (uint32_t i = 0; i < model.instrument_count; ++i) info->samples += orna_song_sample_count(song, i);
    info->linear_frequencies = (model.song_flags & LINEAR_FREQUENCIES) ? 1 : 0;
    info->initial_speed = model.default_speed;
    info->initial_bpm = model.default_bpm;
}

const char* orna_song_instrument_name(const OrnaSong* song, uint32_t instrument) {
    const Instrument* found = instrument_at(song, instrument);
    return found ? found->name : nullptr;
}

uint32_t orna_song_sample_count(const OrnaSong* song, uint32_t instrument) {
    const Instrument* found = instrument_at(song, instrument);
    return found ? found->sample_count : 0;
}

const char* orna_song_sample_name(const OrnaSong* song, uint32_t instrument, uint32_t sample) {
    const Instrument* found = instrument_at(song, instrument);
    if (found == nullptr || sample >= found->sample_count || found->samples[sample] == nullptr) return nullptr;
    return found->samples[sample]->name;
}

int orna_song_get_length(OrnaSong* song, PlayerSongLength* length) {
    if (song == nullptr || length == nullptr) return 0;
    SongPass passes[2];
    // Up to two passes are measured from the song's start: the first pass, then the part that
    // loops. When no pass can be measured, the caller's record is left untouched.
    const uint32_t measured = context_measure(*context_of(song), passes, 2);
    if (measured == 0) return 0;
    *length = passes_as_length(passes, measured);
    return 1;
}

int orna_song_play_passes(OrnaSong* song, uint32_t passes) {
    // Returns 1 only when there is a song and context_play_passes succeeds.
    return song && context_play_passes(*context_of(song), passes) ? 1 : 0;
}

// --- The module's structure ---

static_assert(same(ORNA_ENVELOPE_ON, ENVELOPE_ON) && same(ORNA_ENVELOPE_SUSTAIN, ENVELOPE_SUSTAIN) &&
                  same(ORNA_ENVELOPE_LOOP, ENVELOPE_LOOP),
              "the public envelope flags are the song model's");
// copy_envelope copies ENVELOPE_POINTS entries into x and y, so the public arrays must hold
// exactly that many.
static_assert(sizeof(OrnaEnvelope::x) / sizeof(OrnaEnvelope::x[0]) == ENVELOPE_POINTS, "the points kept");
static_assert(ORNA_SONG_BLOCK_FRAMES == BLOCK_FRAMES && ORNA_SONG_PASS_CAP_SECONDS == PASS_CAP_SECONDS,
              "the public block and cap");

namespace {

// Bounded by pattern_count and the table, like instrument_at. orna_song_get_order does not check
// its pattern numbers against this.
const Pattern* pattern_at(const OrnaSong* song, uint32_t pattern) {
    if (song == nullptr) return nullptr;
    const Song& model = context_of(song)->song;
    if (pattern >= model.pattern_count || model.pattern_table == nullptr) return nullptr;
    return &model.pattern_table[pattern];
}

// All ENVELOPE_POINTS entries are copied whatever count is, so entries past count come through as
// stored; out.points tells the caller how many are in use. The type flags pass through unchanged,
// as the asserts above tie them.
void copy_envelope(OrnaEnvelope& out, const EnvelopePoint* points, uint8_t count, uint8_t type, uint8_t sustain,
                   uint8_t loop_start, uint8_t loop_end) {
    out.flags = type;
    out.points = count;
    out.sustain = sustain;
    out.loop_start = loop_start;
    out.loop_end = loop_end;
    for (int i = 0; i < ENVELOPE_POINTS; ++i) {
        out.x[i] = points[i].x;
        out.y[i] = points[i].y;
    }
}

}  // namespace

int orna_song_get_order(const OrnaSong* song, uint32_t position, uint32_t* pattern) {
    if (song == nullptr || pattern == nullptr) return 0;
    const Song& model = context_of(song)->song;
    // Only the position is checked; the pattern number is handed out as the order table holds it.
    if (position >= model.song_length) return 0;
    *pattern = model.order_table[position];
    return 1;
}

int orna_song_get_pattern(const OrnaSong* song, uint32_t pattern, OrnaPatternInfo* info) {
    const Pattern* found = pattern_at(song, pattern);
    if (found == nullptr || info == nullptr) return 0;
    info->rows = found->rows;
    info->packed_bytes = found->packed_size;
    // A pattern can have no cells. orna_song_get_cell then returns 0 for every row.
    info->has_cells = found->cells != nullptr;
    return 1;
}

int orna_song_get_cell(const OrnaSong* song, uint32_t pattern, uint32_t row, uint32_t channel, OrnaCell* cell) {
    const Pattern* found = pattern_at(song, pattern);
    if (found == nullptr || cell == nullptr || found->cells == nullptr) return 0;
    const uint32_t channels = uint32_t(context_of(song)->song.channel_count);
    if (row >= found->rows || channel >= channels) return 0;
    // Cells are stored row by row, channel_count per row. With 8 channels, row 3 channel 2 is
    // index 3 x 8 + 2 = 26.
    const Cell& c = found->cells[row * channels + channel];
    *cell = OrnaCell{c.note, c.instrument, c.volume_column, c.effect, c.param};
    return 1;
}

int orna_song_get_instrument(const OrnaSong* song, uint32_t instrument, OrnaInstrumentInfo* info) {
    const Instrument* found = instrument_at(song, instrument);
    if (found == nullptr || info == nullptr) return 0;
    memcpy(info->sample_map, found->sample_map, sizeof info->sample_map);
    copy_envelope(info->volume, found->volume_points, found->volume_point_count, found->volume_type,
                  found->volume_sustain, found->volume_loop_start, found->volume_loop_end);
    copy_envelope(info->panning, found->panning_points, found->panning_point_count, found->panning_type,
                  found->panning_sustain, found->panning_loop_start, found->panning_loop_end);
    info->vibrato_type = found->vibrato_type;
    info->vibrato_sweep = found->vibrato_sweep;
    info->vibrato_depth = found->vibrato_depth;
    info->vibrato_rate = found->vibrato_rate;
    info->fadeout = found->fadeout;
    return 1;
}

int orna_song_get_sample(const OrnaSong* song, uint32_t instrument, uint32_t sample, OrnaSampleInfo* info) {
    const Instrument* found = instrument_at(song, instrument);
    // Fails for an index past sample_count and for an empty sample slot alike.
    if (found == nullptr || info == nullptr || sample >= found->sample_count || found->samples[sample] == nullptr)
        return 0;
    const Sample& s = *found->samples[sample];
    info->length = s.length;
    info->loop_type = s.loop_type;
    info->loop_start = s.loop_start;
    info->loop_length = s.loop_length;
    // Reports 16 or 8 bits; is_16bit allows no other width.
    info->bits = s.is_16bit ? 16 : 8;
    info->packing = s.packing;
    info->volume = s.volume;
    info->finetune = s.finetune;
    info->panning = s.panning;
    info->relative_note = s.relative_note;
    return 1;
}
