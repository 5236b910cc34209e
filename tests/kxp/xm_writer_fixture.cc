/*
 * Builds whole XM and MOD files in memory from the plain records of the header. Bytes appends
 * fields front to back and nothing is patched later, so each size or count is worked out before
 * the data it describes. WriteXm puts down the fixed header and then hands patterns, instrument
 * headers and sample data to helpers, in an order the version decides. WriteMod does its whole
 * layout itself. Override fields change only the number written, not the data, which lets a test
 * make a file whose fields disagree with its contents.
 */
#include <cstring>

#include "kxp/xm_writer.h"

namespace xm_test
{
namespace
{
class Bytes
{
public:
    // Keeps the low eight bits only; the wider writers rely on this and pass shifted values
    // without masking them.
    void U8(uint32_t value) { data_.push_back(static_cast<uint8_t>(value)); }
    void Le16(uint32_t value)
    {
        U8(value);
        U8(value >> 8);
    }
    void Le32(uint32_t value)
    {
        Le16(value);
        Le16(value >> 16);
    }
    void Be16(uint32_t value)
    {
        U8(value >> 8);
        U8(value);
    }
    // Writes exactly width bytes: shorter text is padded with zeros and longer text is cut, so a
    // full-width name has no terminator.
    void Text(const std::string &text, size_t width)
    {
        for (size_t i = 0; i < width; ++i)
        {
            U8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
        }
    }
    void Append(const std::vector<uint8_t> &more)
    {
        data_.insert(data_.end(), more.begin(), more.end());
    }
    size_t size() const { return data_.size(); }
    std::vector<uint8_t> &data() { return data_; }

private:
    std::vector<uint8_t> data_;
};

// Packs cells: a full cell as the five bytes, any other as a mask byte and its fields.
std::vector<uint8_t> PackCells(const std::vector<Cell> &cells)
{
    std::vector<uint8_t> packed;
    for (const Cell &cell : cells)
    {
        // The order here fixes both the mask bits and the byte order: bit 0 is the note, bit 4 the
        // parameter.
        const uint8_t fields[5] = {cell.note, cell.instrument, cell.volume, cell.effect,
                                   cell.parameter};
        uint8_t mask = 0;
        for (int i = 0; i < 5; ++i)
        {
            mask |= fields[i] ? 1 << i : 0;
        }
        // A reader takes a first byte with the top bit set for a mask, so the unmasked form is
        // open only to notes below 0x80. Other full cells go out as 0x9F and five fields.
        if (mask == 0x1F && cell.note < 0x80)
        {
            packed.insert(packed.end(), fields, fields + 5);
            continue;
        }
        // Note 49 with instrument 1 and nothing else gives mask 3, so the bytes are 0x83, 49, 1.
        // An empty cell is the single byte 0x80.
        packed.push_back(0x80 | mask);
        for (int i = 0; i < 5; ++i)
        {
            if (mask & (1 << i))
            {
                packed.push_back(fields[i]);
            }
        }
    }
    return packed;
}

void WritePatterns(const XmFile &file, Bytes *out)
{
    for (const Pattern &pattern : file.patterns)
    {
        const std::vector<uint8_t> packed =
            pattern.cells.empty() ? std::vector<uint8_t>() : PackCells(pattern.cells);
        if (file.version == 0x0102)
        {
            // Length 4, packing type 1, rows 1 and packed size 2 make 8 bytes; the later versions
            // hold the rows in two bytes, hence 9.
            out->Le32(pattern.header_length ? pattern.header_length : 8);
            out->U8(0);
            // Stored less one, so 256 rows still fit the byte as 255.
            out->U8(pattern.rows - 1);
        }
        else
        {
            out->Le32(pattern.header_length ? pattern.header_length : 9);
            out->U8(0);
            out->Le16(pattern.rows);
        }
        out->Le16(static_cast<uint32_t>(packed.size()));
        const uint32_t own = file.version == 0x0102 ? 8 : 9;
        // A longer header_length is filled up with zeros so that the packed data starts where the
        // field says. One below the version's own length changes the field alone.
        for (uint32_t i = own; i < pattern.header_length; ++i)
        {
            out->U8(0);
        }
        out->Append(packed);
    }
}

uint32_t SampleBytes(const Sample &sample)
{
    return static_cast<uint32_t>(sample.pcm.size() * (sample.sixteen_bit ? 2 : 1));
}

void WriteEnvelopePoints(const Envelope &envelope, Bytes *out)
{
    // The file has twelve point slots whatever the envelope holds: unused ones are zero and points
    // past the twelfth are not written.
    for (size_t i = 0; i < 12; ++i)
    {
        out->Le16(i < envelope.points.size() ? envelope.points[i].first : 0);
        out->Le16(i < envelope.points.size() ? envelope.points[i].second : 0);
    }
}

void WriteInstrumentHeader(const Instrument &instrument, Bytes *out)
{
    if (instrument.samples.empty())
    {
        // 4 + 22 + 1 + 2 + 4 = 33: an instrument without samples ends after the sample header
        // size, with no key map or envelopes.
        out->Le32(33);
        out->Text(instrument.name, 22);
        out->U8(0);
        out->Le16(0);
        out->Le32(40);
        return;
    }
    // The 33 bytes of the short form, 96 keys, 96 bytes of envelope points, 16 bytes from the
    // counts to the fadeout and 22 bytes from there to the last zero make 263. Adding or dropping
    // a field below must change this number.
    out->Le32(263);
    out->Text(instrument.name, 22);
    out->U8(0);
    out->Le16(static_cast<uint32_t>(instrument.samples.size()));
    // The size of one sample header as written in the last loop: three 32-bit fields, six single
    // bytes and a 22-byte name.
    out->Le32(40);
    for (uint8_t key : instrument.key_map)
    {
        out->U8(key);
    }
    WriteEnvelopePoints(instrument.volume, out);
    WriteEnvelopePoints(instrument.pan, out);
    auto count = [](const Envelope &envelope)
    {
        return envelope.count_override >= 0 ? envelope.count_override
                                            : static_cast<int>(envelope.points.size());
    };
    out->U8(count(instrument.volume));
    out->U8(count(instrument.pan));
    out->U8(instrument.volume.sustain);
    out->U8(instrument.volume.loop_start);
    out->U8(instrument.volume.loop_end);
    out->U8(instrument.pan.sustain);
    out->U8(instrument.pan.loop_start);
    out->U8(instrument.pan.loop_end);
    out->U8(instrument.volume.type);
    out->U8(instrument.pan.type);
    out->U8(instrument.vibrato_type);
    out->U8(instrument.vibrato_sweep);
    out->U8(instrument.vibrato_depth);
    out->U8(instrument.vibrato_rate);
    out->Le16(instrument.fadeout);
    out->U8(0);
    out->U8(0);
    out->Le16(0);
    out->Le16(0);
    out->U8(instrument.mute);
    for (int i = 0; i < 15; ++i)
    {
        out->U8(0);
    }
    for (const Sample &sample : instrument.samples)
    {
        const uint32_t scale = sample.sixteen_bit ? 2 : 1;
        out->Le32(sample.length_override >= 0 ? static_cast<uint32_t>(sample.length_override)
                                              : SampleBytes(sample));
        // The record counts frames but the file counts bytes: a 16-bit loop from frame 100 is
        // written as 200.
        out->Le32(sample.loop_start * scale);
        out->Le32(sample.loop_length * scale);
        out->U8(sample.volume);
        out->U8(static_cast<uint8_t>(sample.finetune));
        out->U8(sample.loop_type | (sample.sixteen_bit ? 0x10 : 0));
        out->U8(sample.panning);
        out->U8(static_cast<uint8_t>(sample.relative_note));
        out->U8(0);
        out->Text(sample.name, 22);
    }
}

void WriteSampleData(const Instrument &instrument, Bytes *out)
{
    for (const Sample &sample : instrument.samples)
    {
        // Starts again at zero for each sample, since every sample is decoded by itself.
        int16_t previous = 0;
        for (int16_t frame : sample.pcm)
        {
            // Differences wrap, and the reader's sum wraps back. For 8-bit frames 100 and -100 the
            // second delta is -200, stored as 56; 100 + 56 = 156, which is -100 as a signed byte.
            const uint16_t delta = static_cast<uint16_t>(frame - previous);
            previous = frame;
            if (sample.sixteen_bit)
            {
                out->Le16(delta);
            }
            else
            {
                out->U8(delta & 0xFF);
            }
        }
    }
}
}  // namespace

std::vector<uint8_t> WriteXm(const XmFile &file)
{
    Bytes out;
    out.Text("Extended Module: ", 17);
    out.Text(file.name, 20);
    out.U8(0x1A);
    out.Text("test writer", 20);
    out.Le16(file.version);
    // Counted from this field itself: 4 bytes, eight 16-bit fields and 256 orders make 276.
    out.Le32(276);
    out.Le16(file.song_length);
    out.Le16(file.restart);
    out.Le16(file.channels);
    out.Le16(file.pattern_count_override >= 0 ? file.pattern_count_override
                                              : static_cast<int>(file.patterns.size()));
    out.Le16(static_cast<uint32_t>(file.instruments.size()));
    out.Le16(file.linear ? 1 : 0);
    out.Le16(file.speed);
    out.Le16(file.tempo);
    for (int i = 0; i < 256; ++i)
    {
        out.U8(i < static_cast<int>(file.orders.size()) ? file.orders[i] : 0);
    }
    // In 0x0104 the patterns come first and each instrument is followed by its own sample data.
    // The older layouts put all instrument headers before the patterns and all sample data at the
    // end.
    if (file.version == 0x0104)
    {
        WritePatterns(file, &out);
        for (const Instrument &instrument : file.instruments)
        {
            WriteInstrumentHeader(instrument, &out);
            WriteSampleData(instrument, &out);
        }
    }
    else
    {
        for (const Instrument &instrument : file.instruments)
        {
            WriteInstrumentHeader(instrument, &out);
        }
        WritePatterns(file, &out);
        for (const Instrument &instrument : file.instruments)
        {
            WriteSampleData(instrument, &out);
        }
    }
    return out.data();
}

std::vector<uint8_t> WriteMod(const ModFile &file)
{
    Bytes out;
    out.Text(file.name, 20);
    // Without a tag a reader has only the layout to go by, so the slot count and the tag written
    // below must change together.
    const int sample_slots = file.tag.empty() ? 15 : 31;
    for (int i = 0; i < sample_slots; ++i)
    {
        // Fills the slots past the given samples: no name, zero length, volume 64.
        const ModSample empty;
        const ModSample &sample =
            i < static_cast<int>(file.samples.size()) ? file.samples[i] : empty;
        out.Text(sample.name, 22);
        // Lengths are in 16-bit words. An odd pcm size would round down here while all its bytes
        // are still written, shifting the samples after it.
        out.Be16(sample.length_words_override >= 0 ? sample.length_words_override
                                                   : static_cast<int>(sample.pcm.size() / 2));
        out.U8(sample.finetune);
        out.U8(sample.volume);
        out.Be16(sample.loop_start_words);
        out.Be16(sample.loop_length_words);
    }
    out.U8(file.song_length);
    out.U8(file.restart);
    for (int i = 0; i < 128; ++i)
    {
        out.U8(i < static_cast<int>(file.orders.size()) ? file.orders[i] : 0);
    }
    if (!file.tag.empty())
    {
        out.Text(file.tag, 4);
    }
    for (const std::vector<ModCell> &pattern : file.patterns)
    {
        for (int i = 0; i < 64 * file.channels; ++i)
        {
            // Cells a pattern leaves out are written empty, so each pattern takes its full size,
            // 1024 bytes with four channels.
            const ModCell cell = i < static_cast<int>(pattern.size()) ? pattern[i] : ModCell();
            // The sample number is split over two bytes: sample 17, period 428, effect 12 and
            // parameter 32 give 0x11, 0xAC, 0x1C, 0x20.
            out.U8((cell.sample & 0xF0) | ((cell.period >> 8) & 15));
            out.U8(cell.period & 0xFF);
            out.U8((cell.sample & 15) << 4 | (cell.effect & 15));
            out.U8(cell.parameter);
        }
    }
    for (const ModSample &sample : file.samples)
    {
        for (int8_t frame : sample.pcm)
        {
            out.U8(static_cast<uint8_t>(frame));
        }
    }
    return out.data();
}

Pattern EmptyPattern(int rows, int channels)
{
    Pattern pattern;
    pattern.rows = rows;
    // Real cells, not an empty vector, so CellAt has something to refer to; they are packed as one
    // byte each.
    pattern.cells.assign(static_cast<size_t>(rows * channels), Cell());
    return pattern;
}

Cell &CellAt(Pattern *pattern, int channels, int row, int channel)
{
    // Row 2, channel 1 of four channels is cell 9. Nothing is range-checked, and channels must be
    // the count the pattern was made with.
    return pattern->cells[static_cast<size_t>(row * channels + channel)];
}

Instrument OneSampleInstrument(const Sample &sample)
{
    // The key map starts zeroed, which already points all 96 keys at sample 0.
    Instrument instrument;
    instrument.name = "instrument";
    instrument.samples.push_back(sample);
    return instrument;
}
}  // namespace xm_test
