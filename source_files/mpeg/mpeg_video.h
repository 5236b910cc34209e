// The MPEG-1 video decoder: reads a video elementary stream from an MpegBuffer and hands out
// its pictures in display order, with I, P and B pictures, half-pel motion compensation and
// a presentation time that counts pictures at the sequence's frame rate.
//
// The first sequence header fixes the size, the rates and the quantiser matrices for the
// whole stream. A returned frame stays valid until the next Decode. Nothing is reported:
// damaged data is decoded as far as it goes, and failures are null, false or 0.

#pragma once

#include <cstdint>

#include "mpeg/mpeg_block.h"
#include "mpeg/mpeg_buffer.h"
#include "mpeg/mpeg_frame.h"

namespace mpeg
{
class MpegVideoDecoder
{
public:
    // Takes the buffer (destroyed with the decoder when destroy_when_done) and reads the
    // first sequence header when it is there.
    static MpegVideoDecoder *Create(MpegBuffer *buffer, bool destroy_when_done);
    static void Destroy(MpegVideoDecoder *decoder);

    bool HasHeader();
    int GetWidth();  // 0 without a sequence header
    int GetHeight();
    double GetFramerate();
    double GetPixelAspectRatio();
    double GetTime() const { return time_; }
    void SetTime(double seconds);
    void Rewind();
    bool HasEnded() const { return buffer_->HasEnded(); }
    // Hands pictures out in decoding order (for streams without B pictures).
    void SetNoDelay(bool no_delay) { assume_no_b_frames_ = no_delay; }
    // The next picture in display order, or null.
    MpegFrame *Decode();

private:
    struct Motion
    {
        bool full_px = false;
        bool is_set = false;
        int r_size = 0;
        int h = 0;
        int v = 0;
    };

    MpegVideoDecoder() = default;
    bool DecodeSequenceHeader();
    void AllocateFrames();
    void DecodePicture();
    bool ReadMotionCode(Motion &motion);
    void DecodeSlice(int slice);
    void DecodeMacroblock();
    void DecodeMotionVectors();
    int DecodeMotionVector(int r_size, int previous);
    void PredictMacroblock();
    // Copies (or averages in) the macroblock's luma and chroma from the reference.
    void PredictFrom(const MpegFrame &source, int h, int v, bool average);
    void ProcessMacroblock(const uint8_t *source, uint8_t *destination, int plane_height, int h,
                           int v, bool average, int size);
    void DecodeBlock(int block);
    // Reads a block's coefficients from scan position n on into block_data_, dequantised and
    // premultiplied; returns the position after the last, or -1 for a run past the block.
    template <bool kIntra>
    int DecodeCoefficients(int n, const uint8_t *matrix);
    void ResetDcPredictors();

    double framerate_ = 0;
    double pixel_aspect_ratio_ = 0;
    double time_ = 0;
    int frames_decoded_ = 0;
    int width_ = 0;
    int height_ = 0;
    int mb_width_ = 0;
    int mb_height_ = 0;
    int mb_size_ = 0;
    int luma_width_ = 0;
    int luma_height_ = 0;
    int chroma_width_ = 0;
    int chroma_height_ = 0;
    int start_code_ = -1;
    int picture_type_ = 0;
    Motion motion_forward_;
    Motion motion_backward_;
    bool has_sequence_header_ = false;
    int quantizer_scale_ = 0;
    bool slice_begin_ = false;
    int macroblock_address_ = 0;
    int mb_row_ = 0;
    int mb_col_ = 0;
    int macroblock_type_ = 0;
    bool macroblock_intra_ = false;
    int dc_predictor_[3] = {};
    MpegBuffer *buffer_ = nullptr;
    bool destroy_buffer_when_done_ = false;
    MpegFrame frame_current_;
    MpegFrame frame_forward_;
    MpegFrame frame_backward_;
    uint8_t *frame_memory_[3] = {};
    MpegCoefficientTable *coefficient_table_ = nullptr;
    int block_data_[64] = {};
    uint8_t intra_quant_matrix_[64] = {};
    uint8_t non_intra_quant_matrix_[64] = {};
    bool has_reference_frame_ = false;
    bool assume_no_b_frames_ = false;
};
}  // namespace mpeg
