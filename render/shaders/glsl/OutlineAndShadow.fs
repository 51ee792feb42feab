uniform sampler2D sSourceTex;
uniform vec2 uOutlineAndShadowRcpFrame;
uniform vec4 uOutlineAndShadowColour;
uniform bool uOutlineAndShadowSwitch;
uniform bool uOutlineAndShadowClampSwitch;
in vec2 vTexCoord;
float Visible(vec2 offset)
{
    return texture2DLodCompat(sSourceTex, vTexCoord + offset * uOutlineAndShadowRcpFrame, 0.0).a > 0.02 ? 1.0 : 0.0;
}
void main()
{
    vec4 texel = texture2DLodCompat(sSourceTex, vTexCoord, 0.0);
    bool visible = texel.a > 0.02;
    if (uOutlineAndShadowClampSwitch)
    {
        gl_FragColor = visible ? vec4(texel.rgb, 1.0) : vec4(0.0);
        return;
    }
    if (visible)
    {
        gl_FragColor = texel;
        return;
    }
    float neighbours = Visible(vec2(-1.0, 0.0)) + Visible(vec2(1.0, 0.0)) + Visible(vec2(0.0, 1.0)) + Visible(vec2(0.0, -1.0));
    bool outline = neighbours > 0.0;
    if (uOutlineAndShadowSwitch)
        outline = outline && Visible(vec2(-1.0, 1.0)) > 0.0;
    gl_FragColor = outline ? uOutlineAndShadowColour : vec4(0.0);
}
