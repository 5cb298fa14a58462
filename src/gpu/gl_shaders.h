#pragma once
// The GPU renderer's shader sources. Each is written once in the common part of GLSL 330
// core and GLSL ES 3.0; the version line is put in front when it is compiled.
#include <epoxy/gl.h>

#include <string>

namespace corvane {

enum class GlslDialect { Core330, Es300 };

// The first lines for a dialect (the version and, for ES, the precisions).
std::string glsl_header(GlslDialect dialect);

// Compiles and links a program in the current context; 0 with the compiler's log in
// `error` on failure.
GLuint build_gl_program(GlslDialect dialect, const char* vertex, const char* fragment, std::string& error);

// A quad over a pixel rectangle (u_rect) of a target of size u_size; no vertex buffer.
extern const char* const kQuadVertexShader;
// One surface drawn into a target: sampling by the draw's plan (straight copy, nearest or
// bilinear walk, the mask), then blending with the target's old pixel (u_dest) in the
// compositor's integer arithmetic.
extern const char* const kComposeFragmentShader;
// The screen into the window: B, G, R memory order to colours, rows flipped.
extern const char* const kPresentFragmentShader;

} // namespace corvane
