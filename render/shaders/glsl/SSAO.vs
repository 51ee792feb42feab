attribute vec3 aVertexPosition;
attribute vec2 aTextureUV;
uniform mat4 uProjectionMatrix;
out vec2 vTextureUV;
void main()
{
    vTextureUV = aTextureUV;
    gl_Position = uProjectionMatrix * vec4(aVertexPosition.xy, 0.0, 1.0);
}
