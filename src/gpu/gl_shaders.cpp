/*
 * Builds GL programs from the renderer's shader sources and holds those sources. build_gl_program
 * puts glsl_header's preamble in front of both stages, compiles each through the local compile
 * helper, links them, and returns the program name or 0 with a message in `error`. On every exit,
 * the shader objects made so far are deleted. The compositing shader samples a surface by straight
 * copy, or by a nearest or bilinear walk in 16.16 fixed point with an optional mask, then blends
 * it with the target's old pixel in integer arithmetic. All calls need a current GL context.
 */
#include "gpu/gl_shaders.h"

namespace corvane {

// ES fragment shaders have no default float precision, so one is declared. Highp int gives 32-bit
// integers in ES 3.0, which the 16.16 walk sums need. Every dialect other than Es300 gets the 330
// core line.
std::string glsl_header(GlslDialect dialect) {
    if (dialect == GlslDialect::Es300)
        return "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n";
    return "#version 330 core\n";
}

namespace {

// Returns the shader name on success. On failure it writes the stage's info log into `error`,
// deletes the shader and returns 0, so the caller never owns a failed object. Any kind other than
// GL_VERTEX_SHADER is labelled "fragment".
GLuint compile(GLenum kind, const std::string& source, std::string& error) {
    GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one byte, so data() is writable even when the driver reports an empty log. The
    // reported length includes the terminating NUL.
    std::string log(size_t(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
    // Appending c_str() stops at the first NUL, so the terminator GL wrote does not end up inside
    // the message.
    error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log.c_str();
    glDeleteShader(shader);
    return 0;
}

} // namespace

// The vertex stage is compiled first. If it fails, the fragment stage is never compiled, and
// `error` holds only the vertex log.
GLuint build_gl_program(GlslDialect dialect, const char* vertex, const char* fragment, std::string& error) {
    const std::string header = glsl_header(dialect);
    GLuint vs = compile(GL_VERTEX_SHADER, header + vertex, error);
    if (!vs) return 0;
    GLuint fs = compile(GL_FRAGMENT_SHADER, header + fragment, error);
    // The vertex shader already exists here and would otherwise be left behind.
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Deleting attached shaders only flags them; they go away with the program. The linked program
    // keeps what it needs, so this is done before the link status is even checked.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
    // Link errors get their own prefix, telling them apart from the two compile messages.
    error = std::string("link: ") + log.c_str();
    // The failed program is deleted, so a 0 return never leaves a GL object behind.
    glDeleteProgram(program);
    return 0;
}

// Corners come from the two low bits of gl_VertexID: 0 gives (0,0), 1 gives (1,0), 2 gives (0,1),
// 3 gives (1,1), which a four-vertex strip covers. The pixel point is mapped to clip space with no
// y flip, so target row y stays framebuffer row y. Example: u_rect (10,20,30,40), u_size
// (100,100), vertex 3 gives p (40,60) and position (-0.2, 0.2).
const char* const kQuadVertexShader = R"(
uniform ivec4 u_rect;
uniform vec2 u_size;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vec2 p = vec2(u_rect.xy) + corner * vec2(u_rect.zw);
    gl_Position = vec4(p / u_size * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Texels hold bytes in memory order: .r is B, .g is G, .b is R, .a is A (or X). Rows are
// in memory order too: texel row y is the surface's row y, and so is framebuffer row y.
const char* const kComposeFragmentShader = R"(
uniform sampler2D u_image;
uniform sampler2D u_mask;
uniform sampler2D u_dest;
uniform ivec2 u_box;        // target pixel of the drawn box's top-left
uniform ivec4 u_region;     // source part of the image: left, top, width, height
uniform ivec2 u_origin;     // straight copy: image pixel of the box's top-left
uniform int u_resample;
uniform int u_interpolate;
uniform int u_has_mask;
uniform int u_image_opaque;
uniform ivec2 u_start;      // the walk in 16.16, low 32 bits (exact where it matters)
uniform ivec4 u_step;       // dxx, dyx, dxy, dyy
uniform vec2 u_start_f;     // the same as floats, to tell far-away positions
uniform vec4 u_step_f;
uniform int u_mode;         // 0 normal, 1 add, 2 multiply, 3 colour key, 4 screen
uniform int u_alpha;        // layer opacity 0..255
uniform int u_colorkey;     // 0xRRGGBB
uniform int u_kind_opaque;  // the picture counts as opaque
uniform int u_target_opaque;
uniform int u_copy;         // the first picture of a group: copied, not blended
out vec4 o_color;

ivec4 texel(ivec2 p) { return ivec4(texelFetch(u_image, p, 0) * 255.0 + 0.5); }
int mask_texel(ivec2 p) { return int(texelFetch(u_mask, p, 0).r * 255.0 + 0.5); }

ivec4 sample_walk(ivec2 ij) {
    vec2 far_pos = u_start_f + float(ij.x) * u_step_f.xy + float(ij.y) * u_step_f.zw;
    if (abs(far_pos.x) > 1.5e9 || abs(far_pos.y) > 1.5e9) return ivec4(0);
    int x = u_start.x + ij.x * u_step.x + ij.y * u_step.z;
    int y = u_start.y + ij.x * u_step.y + ij.y * u_step.w;
    if (u_interpolate != 0) {
        int bx = x >> 16;
        int by = y >> 16;
        if (bx >= 0 && by >= 0 && bx + 1 < u_region.z && by + 1 < u_region.w) {
            int fx = (x >> 8) & 255;
            int fy = (y >> 8) & 255;
            int w00 = (((255 - fx) * (256 - fy)) >> 8) + 1;
            int w10 = ((fx * (256 - fy)) >> 8) + 1;
            int w01 = (((255 - fx) * (fy + 1)) >> 8) + 1;
            int w11 = ((fx * (fy + 1)) >> 8) + 1;
            ivec2 b = u_region.xy + ivec2(bx, by);
            ivec4 v = ((texel(b) * w00) >> 8) + ((texel(b + ivec2(1, 0)) * w10) >> 8) +
                      ((texel(b + ivec2(0, 1)) * w01) >> 8) + ((texel(b + ivec2(1, 1)) * w11) >> 8);
            if (u_image_opaque != 0) v.a = 255;
            if (u_has_mask != 0) {
                int m = ((mask_texel(b) * w00) >> 8) + ((mask_texel(b + ivec2(1, 0)) * w10) >> 8) +
                        ((mask_texel(b + ivec2(0, 1)) * w01) >> 8) + ((mask_texel(b + ivec2(1, 1)) * w11) >> 8);
                v.a = (v.a * (m + 1)) >> 8;
            }
            return v;
        }
    }
    int nx = (x + 32768) >> 16;
    int ny = (y + 32768) >> 16;
    if (nx < 0 || ny < 0 || nx >= u_region.z || ny >= u_region.w) return ivec4(0);
    ivec2 p = u_region.xy + ivec2(nx, ny);
    ivec4 s = texel(p);
    if (u_image_opaque != 0) s.a = 255;
    if (u_has_mask != 0) s.a = (s.a * (mask_texel(p) + 1)) >> 8;
    return s;
}

int colour_of(ivec4 p) { return p.r | (p.g << 8) | (p.b << 16); }

ivec4 blend_opaque_target(ivec4 d, ivec4 s) {
    int a = u_alpha;
    bool full = a == 255;
    bool opaque_source = u_kind_opaque != 0;
    if (u_mode == 3) {
        if (colour_of(s) == u_colorkey) return d;
    } else if (!opaque_source && s.a == 0) {
        return d;
    }
    if (u_mode == 0 && opaque_source && full) return ivec4(s.rgb, 255);
    int sa = s.a;
    ivec4 r = ivec4(0, 0, 0, 255);
    for (int c = 0; c < 3; ++c) {
        int sc = s[c];
        int dc = d[c];
        int v = dc;
        if (opaque_source || u_mode == 3) {
            if (u_mode == 1) v = full ? min(dc + sc, 255) : min(dc + ((a * sc) >> 8), 255);
            else if (u_mode == 2) v = full ? (dc * sc) >> 8 : (dc * (255 - ((a * (255 - sc)) >> 8))) >> 8;
            else if (u_mode == 4) {
                int s2 = full ? sc : (a * sc) >> 8;
                v = min(dc + s2 - ((s2 * dc) >> 8), 255);
            } else v = full ? sc : dc + ((a * (sc - dc)) >> 8);
        } else {
            if (u_mode == 1) v = full ? min(dc + ((sc * sa) >> 8), 255) : min(dc + ((((a * sc) >> 8) * sa) >> 8), 255);
            else if (u_mode == 2) {
                int s2 = full ? 255 - (((255 - sc) * sa) >> 8) : 255 - ((((a * (255 - sc)) >> 8) * sa) >> 8);
                v = (dc * s2) >> 8;
            } else if (u_mode == 4) {
                int s2 = full ? (sc * sa) >> 8 : (((a * sc) >> 8) * sa) >> 8;
                v = min(dc + s2 - ((s2 * dc) >> 8), 255);
            } else v = full ? dc + (((sc - dc) * sa) >> 8) : dc + ((((a * (sc - dc)) >> 8) * sa) >> 8);
        }
        r[c] = v & 255;
    }
    return r;
}

ivec4 blend_alpha_target(ivec4 d, ivec4 s) {
    int a = u_alpha;
    bool full = a == 255;
    bool opaque_source = u_kind_opaque != 0;
    int da = d.a;
    if (u_mode == 3) {
        if (colour_of(s) == u_colorkey) return d;
        ivec4 r = ivec4(0, 0, 0, 255);
        for (int c = 0; c < 3; ++c) r[c] = (full ? s[c] : d[c] + ((a * (s[c] - d[c])) >> 8)) & 255;
        return r;
    }
    int sa = opaque_source ? a : (full ? s.a : (a * s.a) >> 8);
    if (sa == 0) return d;
    ivec4 r = ivec4(0, 0, 0, 255);
    if (opaque_source && full) {
        for (int c = 0; c < 3; ++c) {
            int sc = s[c];
            int dc = d[c];
            int pd = (dc * da) >> 8;
            int v;
            if (u_mode == 1) v = ((min(dc + sc, 255) * da) >> 8) + ((sc * (255 - da)) >> 8);
            else if (u_mode == 2) v = ((pd * sc) >> 8) + ((sc * (255 - da)) >> 8);
            else if (u_mode == 4) v = min(pd + ((sc * (255 - pd)) >> 8), 255);
            else v = sc;
            r[c] = v;
        }
        return r;
    }
    int ao = ((da * (255 - sa)) >> 8) + sa;
    float q = float(ao) / 255.0;
    for (int c = 0; c < 3; ++c) {
        int sc = s[c];
        int dc = d[c];
        int pd = (dc * da) >> 8;
        int ps = (sc * sa) >> 8;
        int x;
        if (u_mode == 1)
            x = ((((min(dc + sc, 255) * da) >> 8) * sa) >> 8) + (((255 - sa) * pd) >> 8) + ((ps * (255 - da)) >> 8);
        else if (u_mode == 2) x = ((pd * ps) >> 8) + (((255 - sa) * pd) >> 8) + (((255 - da) * ps) >> 8);
        else if (u_mode == 4) x = pd + ((ps * (255 - pd)) >> 8);
        else x = (((255 - sa) * pd) >> 8) + ps;
        r[c] = min(int(float(x) / q), 255);
    }
    r.a = ao;
    return r;
}

void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    ivec2 ij = pixel - u_box;
    ivec4 s;
    if (u_resample != 0) {
        s = sample_walk(ij);
    } else {
        s = texel(u_origin + ij);
    }
    ivec4 r;
    if (u_copy != 0) {
        r = s;
        if (u_kind_opaque != 0) r.a = 255;
    } else {
        ivec4 d = ivec4(texelFetch(u_dest, ij, 0) * 255.0 + 0.5);
        r = u_target_opaque != 0 ? blend_opaque_target(d, s) : blend_alpha_target(d, s);
    }
    o_color = vec4(r) / 255.0;
}
)";

const char* const kPresentFragmentShader = R"(
uniform sampler2D u_screen;
uniform vec2 u_out_size;
out vec4 o_color;
void main() {
    vec2 uv = gl_FragCoord.xy / u_out_size;
    vec4 t = texture(u_screen, vec2(uv.x, 1.0 - uv.y));
    o_color = vec4(t.b, t.g, t.r, 1.0);
}
)";

} // namespace corvane
