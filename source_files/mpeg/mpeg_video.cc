/*
 * Turns buffered MPEG-1 video bits into pictures by working down through layers: sequence header,
 * picture, slice, macroblock, block. Decode finds a picture start code, DecodePicture loops over
 * its slices, and each macroblock is first predicted from reference frames and then has its coded
 * blocks added, or is filled from intra blocks alone. Three frames trade their roles as current,
 * forward and backward, so a finished reference picture is never copied sample by sample. The
 * sequence header must be read first, since it allocates those frames and the coefficient table.
 * The sample helpers at the top exist in an SSE2 and a plain form that must round alike.
 */
#include "mpeg/mpeg_video.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mpeg
{
namespace
{
constexpr int kStartCodePicture = 0x00;
// Slice codes carry the slice's macroblock row, counted from 1, which DecodeSlice turns into an
// address.
constexpr int kStartCodeSliceFirst = 0x01;
constexpr int kStartCodeSliceLast = 0xAF;
constexpr int kStartCodeUserData = 0xB2;
constexpr int kStartCodeSequence = 0xB3;
constexpr int kStartCodeExtension = 0xB5;
// The longest header after its start code: 12 + 12 bits of size, 4 + 4 of ratio and rate, 30
// skipped, and two matrices of 1 + 64 x 8 bits, 62 + 513 + 513 = 1088.
constexpr uint32_t kSequenceHeaderBits = 1088;

// The values are those of the three-bit field in the picture header; DecodePicture's range check
// relies on their being consecutive.
enum PictureType
{
    kPictureIntra = 1,
    kPicturePredictive = 2,
    kPictureBidirectional = 3,
};

// Pel aspect ratio codes 1 to 14; code 0 reads as 1 and code 15 as code 14.
const double kPixelAspectRatios[16] = {1.0000, 1.0000, 0.6735, 0.7031, 0.7615, 0.8055,
                                       0.8437, 0.8935, 0.9157, 0.9815, 1.0255, 1.0695,
                                       1.0950, 1.1575, 1.2051, 1.2051};
// Picture rate codes 1 to 8; the forbidden and reserved codes give 0.
const double kPictureRates[16] = {
    0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60, 0, 0, 0, 0, 0, 0, 0};

inline uint8_t ClampSample(int value)
{
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

#if defined(__SSE2__)
// Rows of a block as 16 lanes of bytes: 16 samples, or 8 in the low half.
template <int kSize>
inline __m128i LoadRow(const uint8_t *at)
{
    // A block of 8 loads just 8 bytes, so a block at the very end of a plane does not read beyond
    // it.
    return kSize == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(at))
                       : _mm_loadl_epi64(reinterpret_cast<const __m128i *>(at));
}

template <int kSize>
inline void StoreRow(uint8_t *at, __m128i row)
{
    // The 8-byte store leaves the samples to the right, which belong to the next block, untouched.
    if (kSize == 16)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at), row);
    else
        _mm_storel_epi64(reinterpret_cast<__m128i *>(at), row);
}

// (a + b + c + d + 2) >> 2 in each lane, through 16-bit sums.
inline __m128i AverageFour(__m128i a, __m128i b, __m128i c, __m128i d)
{
    // Four samples and the rounding term reach 4 x 255 + 2 = 1022, too much for a byte lane.
    // Chaining byte averages instead would round up twice: 0, 1, 0, 0 gives 0 here but 1 through
    // pairs.
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    const __m128i low = _mm_add_epi16(
        _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
        _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero)), two));
    const __m128i high = _mm_add_epi16(
        _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
        _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero)), two));
    return _mm_packus_epi16(_mm_srli_epi16(low, 2), _mm_srli_epi16(high, 2));
}

// One predicted block from the reference samples at s, with the half-pixel neighbours right
// and below (0 when that half is whole), copied or averaged into d. The byte average of the
// lanes is (a + b + 1) >> 1, the rounding of the half-pixel and the bidirectional average.
template <bool kAverage, int kSize>
void PredictBlock(const uint8_t *s, uint8_t *d, int dw, int right, int below)
{
    // With kAverage, d already holds the first prediction and the new one is blended into it: 10
    // and 13 give (10 + 13 + 1) >> 1 = 12.
    const auto put = [d](int offset, __m128i p)
    {
        if (kAverage)
            p = _mm_avg_epu8(LoadRow<kSize>(d + offset), p);
        StoreRow<kSize>(d + offset, p);
    };
    if (right == 0 && below == 0)
    {
        for (int y = 0; y < kSize; y++)
            put(y * dw, LoadRow<kSize>(s + y * dw));
    }
    else if (right == 0 || below == 0)
    {
        // One of the two is 0, so the sum is the offset of the one neighbour needed: 1 to the
        // right or dw below.
        const int other = right + below;
        for (int y = 0; y < kSize; y++)
            put(y * dw,
                _mm_avg_epu8(LoadRow<kSize>(s + y * dw), LoadRow<kSize>(s + y * dw + other)));
    }
    else
    {
        // This case reads kSize + 1 rows and columns, which is why the caller counts the odd
        // half-pixel in its bounds test.
        for (int y = 0; y < kSize; y++)
        {
            const uint8_t *row = s + y * dw;
            put(y * dw, AverageFour(LoadRow<kSize>(row), LoadRow<kSize>(row + 1),
                                    LoadRow<kSize>(row + dw), LoadRow<kSize>(row + dw + 1)));
        }
    }
}
#else
template <bool kAverage, int kSize>
void PredictBlock(const uint8_t *s, uint8_t *d, int dw, int right, int below)
{
    for (int y = 0; y < kSize; y++, s += dw, d += dw)
        for (int x = 0; x < kSize; x++)
        {
            // below is either 0 or dw, so when both offsets are set the four samples can be
            // addressed with 1 and dw directly.
            const int p = right == 0 && below == 0 ? s[x]
                          : right == 0 || below == 0
                              ? (s[x] + s[x + right + below] + 1) >> 1
                              : (s[x] + s[x + 1] + s[x + dw] + s[x + dw + 1] + 2) >> 2;
            d[x] = static_cast<uint8_t>(kAverage ? (d[x] + p + 1) >> 1 : p);
        }
}
#endif

#if defined(__SSE2__)
// One row of eight 16-bit values written as samples (or added to the prediction there), each
// limited to 0..255. A value limited to 16 bits first and added with 16-bit saturation gives
// the same limited sample as the full sum.
template <bool kAdd>
inline void PutRow(__m128i values, uint8_t *d)
{
    // The prediction bytes are widened to 16 bits before the sum, so that negative differences can
    // be added to them.
    if (kAdd)
        values = _mm_adds_epi16(
            values, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(d)),
                                      _mm_setzero_si128()));
    // The pack with unsigned saturation does the limiting to 0..255; the low 8 bytes are stored
    // and the duplicate half is dropped.
    _mm_storel_epi64(reinterpret_cast<__m128i *>(d), _mm_packus_epi16(values, values));
}

// The transformed block's 8 x 8 samples (or differences) put into the picture.
template <bool kAdd>
void PutBlock(const int *samples, uint8_t *d, int stride)
{
    for (int y = 0; y < 8; y++, d += stride)
    {
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i *>(samples + 8 * y));
        const __m128i right =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(samples + 8 * y + 4));
        PutRow<kAdd>(_mm_packs_epi32(left, right), d);
    }
}

// One value put into all 64 samples of a block.
template <bool kAdd>
void FillBlock(int value, uint8_t *d, int stride)
{
    // Limiting must come before the narrowing cast: 40000 would otherwise wrap to -25536 and come
    // out as 0 instead of 255.
    const int limited = value < -32768 ? -32768 : (value > 32767 ? 32767 : value);
    const __m128i values = _mm_set1_epi16(static_cast<int16_t>(limited));
    for (int y = 0; y < 8; y++, d += stride)
        PutRow<kAdd>(values, d);
}
#else
template <bool kAdd>
void PutBlock(const int *samples, uint8_t *d, int stride)
{
    for (int y = 0; y < 8; y++, d += stride)
        for (int x = 0; x < 8; x++)
            d[x] = ClampSample(kAdd ? d[x] + samples[y * 8 + x] : samples[y * 8 + x]);
}

template <bool kAdd>
void FillBlock(int value, uint8_t *d, int stride)
{
    for (int y = 0; y < 8; y++, d += stride)
        for (int x = 0; x < 8; x++)
            d[x] = ClampSample(kAdd ? d[x] + value : value);
}
#endif

bool IsSliceStartCode(int code)
{
    return code >= kStartCodeSliceFirst && code <= kStartCodeSliceLast;
}
}  // namespace

// A decoder is returned even when no sequence header is there yet. If the start code was found but
// the header is not fully buffered, start_code_ remembers it and HasHeader carries on from that
// point.
MpegVideoDecoder *MpegVideoDecoder::Create(MpegBuffer *buffer, bool destroy_when_done)
{
    if (buffer == nullptr)
        return nullptr;
    MpegVideoDecoder *decoder = new MpegVideoDecoder;
    decoder->buffer_ = buffer;
    decoder->destroy_buffer_when_done_ = destroy_when_done;
    decoder->start_code_ = buffer->FindStartCode(kStartCodeSequence);
    if (decoder->start_code_ != -1)
        decoder->DecodeSequenceHeader();
    return decoder;
}

void MpegVideoDecoder::Destroy(MpegVideoDecoder *decoder)
{
    if (decoder == nullptr)
        return;
    if (decoder->destroy_buffer_when_done_)
        MpegBuffer::Destroy(decoder->buffer_);
    // Memory is freed through frame_memory_ and not through the frames, whose planes change places
    // while decoding. Without a header the entries are null, which free accepts.
    for (uint8_t *memory : decoder->frame_memory_)
        std::free(memory);
    delete decoder->coefficient_table_;
    delete decoder;
}

// Reads the header on demand, so callers may repeat it while the buffer fills. Once it has
// succeeded it just returns true.
bool MpegVideoDecoder::HasHeader()
{
    if (has_sequence_header_)
        return true;
    // No new search is made when the sequence start code has already been consumed; searching
    // again would pass over the header that follows it.
    if (start_code_ != kStartCodeSequence && buffer_->FindStartCode(kStartCodeSequence) == -1)
        return false;
    start_code_ = kStartCodeSequence;
    return DecodeSequenceHeader();
}

int MpegVideoDecoder::GetWidth()
{
    return HasHeader() ? width_ : 0;
}
int MpegVideoDecoder::GetHeight()
{
    return HasHeader() ? height_ : 0;
}
double MpegVideoDecoder::GetFramerate()
{
    return HasHeader() ? framerate_ : 0;
}
double MpegVideoDecoder::GetPixelAspectRatio()
{
    return HasHeader() ? pixel_aspect_ratio_ : 0;
}

void MpegVideoDecoder::SetTime(double seconds)
{
    // The count is cut to a whole picture, but the next picture still gets the exact time given.
    // At 25 pictures a second, 1.03 sets the count to 25; the next picture is stamped 1.03 and the
    // one after it 26 / 25 = 1.04.
    frames_decoded_ = static_cast<int>(seconds * framerate_);
    time_ = seconds;
}

// The header, matrices and frames are kept. Clearing has_reference_frame_ makes Decode hold back
// the first reference picture again, and start_code_ of -1 forces a fresh search.
void MpegVideoDecoder::Rewind()
{
    buffer_->Rewind();
    time_ = 0;
    frames_decoded_ = 0;
    has_reference_frame_ = false;
    start_code_ = -1;
}

// Expects the read position just after a sequence start code. The length check comes before any
// read, so a false result from it leaves the header intact for another try.
bool MpegVideoDecoder::DecodeSequenceHeader()
{
    if (!buffer_->Has(kSequenceHeaderBits))
        return false;
    // Read into locals first, so a rejected size does not overwrite the members.
    const int width = buffer_->Read(12);
    const int height = buffer_->Read(12);
    // A picture without width or height has nothing to decode: no header.
    if (width == 0 || height == 0)
    {
        // Forgetting the start code makes the next HasHeader look for another sequence header.
        start_code_ = -1;
        return false;
    }
    width_ = width;
    height_ = height;
    pixel_aspect_ratio_ = kPixelAspectRatios[buffer_->Read(4)];
    framerate_ = kPictureRates[buffer_->Read(4)];
    buffer_->Skip(30);  // bit rate, marker, VBV buffer size, constrained-parameters flag

    // The stream sends the matrix in zigzag order; it is stored by block position, the index
    // DecodeCoefficients uses, and the default matrix is copied in that same layout.
    if (buffer_->Read(1))
        for (int i = 0; i < 64; i++)
            intra_quant_matrix_[kZigZag[i]] = static_cast<uint8_t>(buffer_->Read(8));
    else
        std::memcpy(intra_quant_matrix_, kDefaultIntraMatrix, 64);
    if (buffer_->Read(1))
        for (int i = 0; i < 64; i++)
            non_intra_quant_matrix_[kZigZag[i]] = static_cast<uint8_t>(buffer_->Read(8));
    else
        std::memset(non_intra_quant_matrix_, 16, 64);

    // Sizes round up to whole macroblocks: a width of 350 gives (350 + 15) >> 4 = 22 macroblocks,
    // so luma rows of 352 and chroma rows of 176 samples. width_ and height_ keep the size the
    // stream gave.
    mb_width_ = (width_ + 15) >> 4;
    mb_height_ = (height_ + 15) >> 4;
    mb_size_ = mb_width_ * mb_height_;
    luma_width_ = mb_width_ << 4;
    luma_height_ = mb_height_ << 4;
    chroma_width_ = mb_width_ << 3;
    chroma_height_ = mb_height_ << 3;
    // The plane sizes above must be set first. This and the table below are made once per decoder,
    // because HasHeader no longer calls here after has_sequence_header_ is set.
    AllocateFrames();

    coefficient_table_ = new MpegCoefficientTable;
    coefficient_table_->Build();
    has_sequence_header_ = true;
    return true;
}

void MpegVideoDecoder::AllocateFrames()
{
    const size_t luma_size = static_cast<size_t>(luma_width_) * luma_height_;
    const size_t chroma_size = static_cast<size_t>(chroma_width_) * chroma_height_;
    MpegFrame *frames[3] = {&frame_current_, &frame_forward_, &frame_backward_};
    for (int i = 0; i < 3; i++)
    {
        // One allocation holds a frame's three planes in the order y, cr, cb. For 352 x 288 that
        // is 101376 + 2 x 25344 = 152064 bytes.
        uint8_t *memory = static_cast<uint8_t *>(std::malloc(luma_size + 2 * chroma_size));
        // Black until decoded: a stream may start with a P or B picture or skip macroblocks.
        std::memset(memory, 16, luma_size);
        // 128 is the chroma value without colour.
        std::memset(memory + luma_size, 128, 2 * chroma_size);
        // frame_memory_ stays the owner, whichever frame later points at this memory.
        frame_memory_[i] = memory;
        MpegFrame &frame = *frames[i];
        frame.width = width_;
        frame.height = height_;
        frame.y = {static_cast<unsigned>(luma_width_), static_cast<unsigned>(luma_height_), memory};
        frame.cr = {static_cast<unsigned>(chroma_width_), static_cast<unsigned>(chroma_height_),
                    memory + luma_size};
        frame.cb = {static_cast<unsigned>(chroma_width_), static_cast<unsigned>(chroma_height_),
                    memory + luma_size + chroma_size};
    }
}

// Reorders pictures by holding each reference picture until the next one arrives. For I P B B in
// the stream, the first call decodes I, finds nothing to show, decodes P and returns I; the next
// two return the B pictures, and P follows at the next reference picture or at the end.
MpegFrame *MpegVideoDecoder::Decode()
{
    if (!HasHeader())
        return nullptr;
    MpegFrame *chosen = nullptr;
    do
    {
        // The picture code may be known already: DecodePicture reads on to the code after its last
        // slice, and a call that returned null for want of data keeps it.
        if (start_code_ != kStartCodePicture)
        {
            start_code_ = buffer_->FindStartCode(kStartCodePicture);
            if (start_code_ == -1)
            {
                // The last reference picture is shown after the B pictures before it, also
                // when those B pictures end the stream.
                if (has_reference_frame_ && !assume_no_b_frames_ && buffer_->HasEnded())
                {
                    // Cleared so that the held picture is handed out once; the next call at the
                    // end returns null.
                    has_reference_frame_ = false;
                    chosen = &frame_backward_;
                    break;
                }
                return nullptr;
            }
        }
        // The whole picture must be held before it is decoded.
        if (!buffer_->HasStartCode(kStartCodePicture) && !buffer_->HasEnded())
            return nullptr;
        buffer_->DiscardReadBytes();
        DecodePicture();

        // DecodePicture has moved a new reference picture to frame_backward_, so this shows it at
        // once. Otherwise a new reference picture releases the previous one, by now in
        // frame_forward_.
        if (assume_no_b_frames_)
            chosen = &frame_backward_;
        else if (picture_type_ == kPictureBidirectional)
            chosen = &frame_current_;
        else if (has_reference_frame_)
            chosen = &frame_forward_;
        else
            has_reference_frame_ = true;
    } while (chosen == nullptr);

    chosen->time = time_;
    frames_decoded_++;
    // Derived from the count instead of adding a period each time, so rounding errors do not build
    // up: at 25 pictures a second the third picture is stamped 2 / 25 = 0.08.
    time_ = frames_decoded_ / framerate_;
    return chosen;
}

// Reads the vector unit and range for one direction. The three-bit code gives an r_size of 0 to 6;
// a code of 0 is refused, and DecodePicture then stops before it has moved any frame.
bool MpegVideoDecoder::ReadMotionCode(Motion &motion)
{
    motion.full_px = buffer_->Read(1) != 0;
    const int f_code = buffer_->Read(3);
    if (f_code == 0)
        return false;
    motion.r_size = f_code - 1;
    return true;
}

// Starts just after a picture start code. P pictures carry one motion code and B pictures two,
// forward first.
void MpegVideoDecoder::DecodePicture()
{
    buffer_->Skip(10);  // temporal reference
    picture_type_ = buffer_->Read(3);
    buffer_->Skip(16);  // VBV delay
    if (picture_type_ < kPictureIntra || picture_type_ > kPictureBidirectional)
        return;
    if (picture_type_ != kPictureIntra && !ReadMotionCode(motion_forward_))
        return;
    if (picture_type_ == kPictureBidirectional && !ReadMotionCode(motion_backward_))
        return;

    // For a reference picture the last one decoded must become the forward frame before any slice
    // is predicted from it. The old forward frame is kept aside because its memory is reused
    // below.
    const MpegFrame old_forward = frame_forward_;
    if (picture_type_ != kPictureBidirectional)
        frame_forward_ = frame_backward_;

    do
    {
        start_code_ = buffer_->NextStartCode();
    } while (start_code_ == kStartCodeExtension || start_code_ == kStartCodeUserData);

    while (IsSliceStartCode(start_code_))
    {
        DecodeSlice(start_code_ & 0xFF);
        if (macroblock_address_ >= mb_size_ - 2)
            break;
        // A code that is not a slice ends the picture and stays in start_code_, where the next
        // Decode looks first.
        start_code_ = buffer_->NextStartCode();
    }

    // The new reference picture becomes the backward frame, and the oldest buffer is the next to
    // be drawn into. A B picture moves nothing, as no other picture refers to it.
    if (picture_type_ != kPictureBidirectional)
    {
        frame_backward_ = frame_current_;
        frame_current_ = old_forward;
    }
}

// Intra DC values are coded as differences from the previous block of the same plane; this
// restarts that chain at the middle value, at each slice and after macroblocks that break it.
void MpegVideoDecoder::ResetDcPredictors()
{
    dc_predictor_[0] = dc_predictor_[1] = dc_predictor_[2] = 128;
}

void MpegVideoDecoder::DecodeSlice(int slice)
{
    slice_begin_ = true;
    // One before the row's first macroblock, as the first address increment is added to it. With
    // 22 macroblocks a row, slice 3 starts at 2 x 22 - 1 = 43, and an increment of 1 leads to 44:
    // row 2, column 0.
    macroblock_address_ = (slice - 1) * mb_width_ - 1;
    motion_forward_.h = motion_forward_.v = 0;
    motion_backward_.h = motion_backward_.v = 0;
    ResetDcPredictors();
    // Holds for the slice until a macroblock brings its own scale.
    quantizer_scale_ = buffer_->Read(5);
    while (buffer_->Read(1))
        buffer_->Skip(8);  // extra slice information
    // Macroblocks go on until 23 zero bits (a start code) follow; at the end of the stream
    // fewer bits may be left, and the last macroblock is still decoded when they are not zero.
    do
    {
        DecodeMacroblock();
    } while (macroblock_address_ < mb_size_ - 1 &&
             (buffer_->PeekNonZero(23) || (buffer_->HasEnded() && buffer_->Peek(23) != 0)));
}

void MpegVideoDecoder::DecodeMacroblock()
{
    // The increment is the distance from the last coded macroblock. Each escape adds 33 and
    // stuffing adds nothing, so an escape followed by code 7 means 40.
    int increment = 0;
    int code = buffer_->ReadVlc(kMacroblockAddressIncrementVlc);
    while (code == kAddressIncrementStuffing || code == kAddressIncrementEscape)
    {
        if (code == kAddressIncrementEscape)
            increment += 33;
        code = buffer_->ReadVlc(kMacroblockAddressIncrementVlc);
    }
    increment += code;

    // In a slice's first macroblock the increment gives the starting column, so no macroblocks
    // count as skipped and none are predicted.
    if (slice_begin_)
    {
        slice_begin_ = false;
        macroblock_address_ += increment;
    }
    else
    {
        if (macroblock_address_ + increment >= mb_size_)
            return;  // damaged data
        // An increment of 3 means two skipped macroblocks. In P pictures these are copied with a
        // zero vector; in B pictures they repeat the vectors and directions of the macroblock
        // before, so those are left alone.
        if (increment > 1)
        {
            ResetDcPredictors();
            if (picture_type_ == kPicturePredictive)
                motion_forward_.h = motion_forward_.v = 0;
        }
        while (increment > 1)
        {
            macroblock_address_++;
            mb_row_ = macroblock_address_ / mb_width_;
            mb_col_ = macroblock_address_ % mb_width_;
            PredictMacroblock();
            increment--;
        }
        macroblock_address_++;
    }

    if (macroblock_address_ < 0)
        return;
    mb_row_ = macroblock_address_ / mb_width_;
    mb_col_ = macroblock_address_ % mb_width_;
    // Slice codes go up to 175 and may name a row below the picture. The first macroblock of a
    // slice has had no upper address check yet, so this one keeps its writes inside the frame.
    if (mb_col_ >= mb_width_ || mb_row_ >= mb_height_)
        return;

    const MpegVlc *type_table = picture_type_ == kPictureIntra ? kMacroblockTypeIntraVlc
                                : picture_type_ == kPicturePredictive
                                    ? kMacroblockTypePredictiveVlc
                                    : kMacroblockTypeBidirectionalVlc;
    macroblock_type_ = buffer_->ReadVlc(type_table);
    macroblock_intra_ = (macroblock_type_ & kMacroblockIntra) != 0;
    motion_forward_.is_set = (macroblock_type_ & kMacroblockMotionForward) != 0;
    motion_backward_.is_set = (macroblock_type_ & kMacroblockMotionBackward) != 0;
    if (macroblock_type_ & kMacroblockQuantiser)
        quantizer_scale_ = buffer_->Read(5);

    // An intra macroblock ends the run of motion vectors and any other ends the run of DC values,
    // so each resets the other's predictors.
    if (macroblock_intra_)
    {
        motion_backward_.h = motion_forward_.h = 0;
        motion_backward_.v = motion_forward_.v = 0;
    }
    else
    {
        ResetDcPredictors();
        DecodeMotionVectors();
        // Must come before the blocks, whose differences are added to the samples written here. A
        // block without coded data simply keeps the prediction.
        PredictMacroblock();
    }

    // One bit per block from 0x20 down: four luma blocks, then cb, then cr. A pattern of 0x21
    // codes blocks 0 and 5; an intra macroblock without a pattern has all six.
    const int pattern = (macroblock_type_ & kMacroblockPattern)
                            ? buffer_->ReadVlc(kCodedBlockPatternVlc)
                        : macroblock_intra_ ? 0x3F
                                            : 0;
    for (int block = 0, mask = 0x20; block < 6; block++, mask >>= 1)
        if (pattern & mask)
            DecodeBlock(block);
}

void MpegVideoDecoder::DecodeMotionVectors()
{
    if (motion_forward_.is_set)
    {
        motion_forward_.h = DecodeMotionVector(motion_forward_.r_size, motion_forward_.h);
        motion_forward_.v = DecodeMotionVector(motion_forward_.r_size, motion_forward_.v);
    }
    else if (picture_type_ == kPicturePredictive)
    {
        // A P macroblock without a vector is predicted from the same place, and the next vector is
        // coded against zero. In a B picture an absent vector leaves the predictor as it was.
        motion_forward_.h = motion_forward_.v = 0;
    }
    if (motion_backward_.is_set)
    {
        motion_backward_.h = DecodeMotionVector(motion_backward_.r_size, motion_backward_.h);
        motion_backward_.v = DecodeMotionVector(motion_backward_.r_size, motion_backward_.v);
    }
}

// Adds a coded difference to the previous vector component and wraps the sum into -16 x fscale to
// 16 x fscale - 1. With r_size 1, code 2 and residual 1 give (1 << 1) + 1 + 1 = 4; a previous
// value of 30 makes 34, above 31, so the result is 34 - 64 = -30.
int MpegVideoDecoder::DecodeMotionVector(int r_size, int previous)
{
    const int fscale = 1 << r_size;
    const int code = buffer_->ReadVlc(kMotionCodeVlc);
    int delta;
    if (code != 0 && fscale != 1)
    {
        const int residual = buffer_->Read(r_size);
        delta = ((std::abs(code) - 1) << r_size) + residual + 1;
        if (code < 0)
            delta = -delta;
    }
    else
    {
        delta = code;
    }
    int value = previous + delta;
    if (value > (fscale << 4) - 1)
        value -= fscale << 5;
    else if (value < -(fscale << 4))
        value += fscale << 5;
    return value;
}

void MpegVideoDecoder::PredictMacroblock()
{
    int fh = motion_forward_.h;
    int fv = motion_forward_.v;
    // Full-pixel vectors are doubled in local copies, because the stored ones predict the next
    // vector and must stay in the units of the stream.
    if (motion_forward_.full_px)
    {
        fh *= 2;
        fv *= 2;
    }
    if (picture_type_ == kPictureBidirectional)
    {
        int bh = motion_backward_.h;
        int bv = motion_backward_.v;
        if (motion_backward_.full_px)
        {
            bh *= 2;
            bv *= 2;
        }
        if (motion_forward_.is_set)
        {
            // The forward prediction is written first, since the backward pass averages into the
            // samples already there.
            PredictFrom(frame_forward_, fh, fv, false);
            if (motion_backward_.is_set)
                PredictFrom(frame_backward_, bh, bv, true);
        }
        else
        {
            PredictFrom(frame_backward_, bh, bv, false);
        }
    }
    else
    {
        PredictFrom(frame_forward_, fh, fv, false);
    }
}

void MpegVideoDecoder::PredictFrom(const MpegFrame &source, int h, int v, bool average)
{
    // Chroma planes have half the size, so the vector is halved, rounding towards zero: a luma
    // value of -3 becomes -1, still in half pixels.
    ProcessMacroblock(source.y.bytes, frame_current_.y.bytes, luma_height_, h, v, average, 16);
    ProcessMacroblock(source.cr.bytes, frame_current_.cr.bytes, chroma_height_, h / 2, v / 2,
                      average, 8);
    ProcessMacroblock(source.cb.bytes, frame_current_.cb.bytes, chroma_height_, h / 2, v / 2,
                      average, 8);
}

void MpegVideoDecoder::ProcessMacroblock(const uint8_t *source, uint8_t *destination,
                                         int plane_height, int h, int v, bool average, int size)
{
    const int dw = mb_width_ * size;
    // The shift rounds down and the odd bit is then positive, which also suits negative vectors:
    // -3 gives -2 whole pixels plus one half, that is -1.5.
    const int hp = h >> 1;
    const int vp = v >> 1;
    const int odd_h = h & 1;
    const int odd_v = v & 1;
    const int source_x = mb_col_ * size + hp;
    const int source_y = mb_row_ * size + vp;
    uint8_t *d = destination + static_cast<long>(mb_row_ * size) * dw + mb_col_ * size;
    // A half-pixel position needs one more column or row, so the odd bits count towards the area
    // read.
    const bool inside = source_x >= 0 && source_y >= 0 && source_x + size + odd_h <= dw &&
                        source_y + size + odd_v <= plane_height;
    if (!inside)
    {
        // A vector that reaches outside the reference plane reads the plane's edge samples
        // there: nothing is read outside the plane.
        const auto sample = [&](int x, int y)
        {
            x = x < 0 ? 0 : (x >= dw ? dw - 1 : x);
            y = y < 0 ? 0 : (y >= plane_height ? plane_height - 1 : y);
            return source[static_cast<long>(y) * dw + x];
        };
        for (int y = 0; y < size; y++, d += dw)
            for (int x = 0; x < size; x++)
            {
                // When a half is absent the same sample is read twice and the sum reduces to the
                // simpler cases: (2a + 2b + 2) >> 2 equals (a + b + 1) >> 1. The edge path thus
                // rounds exactly as PredictBlock does.
                const int sx = source_x + x;
                const int sy = source_y + y;
                const int p = (sample(sx, sy) + sample(sx + odd_h, sy) + sample(sx, sy + odd_v) +
                               sample(sx + odd_h, sy + odd_v) + 2) >>
                              2;
                d[x] = static_cast<uint8_t>(average ? (d[x] + p + 1) >> 1 : p);
            }
        return;
    }
    const uint8_t *s = source + static_cast<long>(source_y) * dw + source_x;
    const int below = odd_v ? dw : 0;
    const int right = odd_h;
    if (size == 16)
    {
        if (average)
            PredictBlock<true, 16>(s, d, dw, right, below);
        else
            PredictBlock<false, 16>(s, d, dw, right, below);
    }
    else if (average)
    {
        PredictBlock<true, 8>(s, d, dw, right, below);
    }
    else
    {
        PredictBlock<false, 8>(s, d, dw, right, below);
    }
}

template <bool kIntra>
int MpegVideoDecoder::DecodeCoefficients(int n, const uint8_t *matrix)
{
    // Everything the loop reads is held here: the coefficient stores cannot change it.
    MpegBuffer *const buffer = buffer_;
    const MpegCoefficientTable &table = *coefficient_table_;
    int *const coefficients = block_data_;
    const int quantizer_scale = quantizer_scale_;
    // Only a non-intra block can begin with the short code, as an intra block has its DC value
    // read beforehand.
    bool first = !kIntra;
    for (;;)
    {
        int run;
        int level;
        if (first && buffer->Peek(1))
        {
            // "1s": run 0, level ±1 as a non-intra block's first coefficient.
            buffer->Skip(1);
            run = 0;
            level = buffer->Read(1) ? -1 : 1;
        }
        else
        {
            const uint16_t value = table.ReadCoefficient(buffer);
            if (value == kCoefficientEndOfBlock)
                return n;
            if (value == kCoefficientEscape)
            {
                run = buffer->Read(6);
                level = ReadEscapeLevel(buffer);
            }
            else
            {
                // A table value packs the run in the high byte and the level's magnitude in the
                // low one, with the sign bit following in the stream: 0x0203 is run 2, level 3.
                run = value >> 8;
                level = value & 0xFF;
                if (buffer->Read(1))
                    level = -level;
            }
        }
        first = false;
        n += run;
        // Checked before the zigzag lookup, which has 64 positions. From n = 1 a run of 2 stores
        // at position 3 and leaves n at 4.
        if (n > 63)
            return -1;
        const int z = kZigZag[n];
        n++;
        coefficients[z] =
            DequantiseCoefficient(level, quantizer_scale, matrix[z], kIntra) * kPremultiplier[z];
    }
}

// Decodes one block into block_data_ and puts it into the current frame. block_data_ must be all
// zero on entry, because only nonzero coefficients are written; every way out therefore clears
// what was used.
void MpegVideoDecoder::DecodeBlock(int block)
{
    int n;
    const uint8_t *matrix;
    if (macroblock_intra_)
    {
        // Blocks 0 to 3 share the luma predictor; block 4 uses predictor 1 and block 5 predictor
        // 2.
        const int plane = block < 4 ? 0 : block - 3;
        const int size = buffer_->ReadVlc(plane == 0 ? kDcSizeLuminanceVlc : kDcSizeChrominanceVlc);
        int dc = dc_predictor_[plane];
        if (size > 0)
        {
            // A leading 1 bit marks a positive difference, a leading 0 a negative one. With size
            // 3, bits 101 mean 5 and bits 010 mean 2 + 1 - 8 = -5.
            const int differential = buffer_->Read(size);
            dc +=
                (differential & (1 << (size - 1))) ? differential : differential + 1 - (1 << size);
        }
        dc_predictor_[plane] = dc;
        block_data_[0] = dc * 8 * kPremultiplier[0];  // the intra DC step is 8
        n = 1;
        matrix = intra_quant_matrix_;
    }
    else
    {
        n = 0;
        matrix = non_intra_quant_matrix_;
    }

    n = macroblock_intra_ ? DecodeCoefficients<true>(n, matrix)
                          : DecodeCoefficients<false>(n, matrix);
    if (n < 0)
    {
        std::memset(block_data_, 0, sizeof(block_data_));
        return;  // a run past the block: abandoned
    }

    uint8_t *destination;
    int stride;
    if (block < 4)
    {
        stride = luma_width_;
        // Odd blocks lie in the right half of the macroblock, and blocks 2 and 3 in the lower
        // half.
        destination = frame_current_.y.bytes + (mb_row_ * luma_width_ + mb_col_) * 16;
        if (block & 1)
            destination += 8;
        if (block & 2)
            destination += 8 * luma_width_;
    }
    else
    {
        stride = chroma_width_;
        destination = (block == 4 ? frame_current_.cb.bytes : frame_current_.cr.bytes) +
                      (mb_row_ * 8 * chroma_width_) + mb_col_ * 8;
    }

    // With nothing beyond the first position the transform would give 64 equal samples, so one
    // rounded value is computed and filled in. Clearing the first entry is enough here.
    if (n == 1)
    {
        const int value = (block_data_[0] + (1 << (kDcOnlyShift - 1))) >> kDcOnlyShift;
        block_data_[0] = 0;
        if (macroblock_intra_)
            FillBlock<false>(value, destination, stride);
        else
            FillBlock<true>(value, destination, stride);
        return;
    }
    InverseTransform(block_data_, n);
    if (macroblock_intra_)
        PutBlock<false>(block_data_, destination, stride);
    else
        PutBlock<true>(block_data_, destination, stride);
    std::memset(block_data_, 0, sizeof(block_data_));
}
}  // namespace mpeg
