/*
 * Builds an in-memory Ogg Vorbis stream of a sine tone at amplitude 0.5. The encoder is set up at
 * VBR quality 0.4, and its three header packets are flushed onto their own pages first. Samples
 * then go in as blocks of up to 1024 frames. After each block, the finished packets are drained
 * into pages.
 */
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sound_fixtures.h"

namespace corvane::test {

std::string vorbis_file(int channels, int rate, int frames, double hz) {
    std::string out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0) std::abort();
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1);
    ogg_packet header, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    ogg_page page;
    auto put_page = [&] { out.append(reinterpret_cast<char*>(page.header), page.header_len);
                          out.append(reinterpret_cast<char*>(page.body), page.body_len); };
    while (ogg_stream_flush(&os, &page)) put_page();
    const int kBlock = 1024;
    // Runs one pass more than the data needs: for 2500 frames the passes write 1024, 1024, 452,
    // then 0 frames.
    for (int done = 0; done <= frames;) {
        int n = std::min(kBlock, frames - done);
        if (n > 0) {
            float** buf = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buf[c][i] = static_cast<float>(0.5 * std::sin(2 * M_PI * hz * (done + i) / rate));
            vorbis_analysis_wrote(&vd, n);
            done += n;
        } else {
            // Writing zero frames marks the end of input, so the encoder emits its last blocks;
            // done is pushed past frames to leave the loop.
            vorbis_analysis_wrote(&vd, 0);
            done = frames + 1;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &page)) put_page();
            }
        }
    }
    while (ogg_stream_flush(&os, &page)) put_page();
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

} // namespace corvane::test
