// A linked OpenGL shader program and its uniform look-ups. The window's GL code is all in render/;
// nothing here is seen by the engine or the game.
#pragma once

#include <epoxy/gl.h>

#include <string>

namespace citydrive::render {

class GlProgram {
  public:
    GlProgram() = default;
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    // Compiles and links; on failure `error` holds the driver's message and the program is empty.
    bool build(const char* vertexSource, const char* fragmentSource, std::string& error);
    GLuint id() const { return m_id; }
    void use() const { glUseProgram(m_id); }
    GLint uniform(const char* name) const { return glGetUniformLocation(m_id, name); }

  private:
    GLuint m_id = 0;
};

}  // namespace citydrive::render
