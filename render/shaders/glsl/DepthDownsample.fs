#if !defined(DEPTH_DOWNSAMPLE_OP)
#define DEPTH_DOWNSAMPLE_OP min
#endif
uniform SAMPLER_2D_AUTO_MULTISAMPLE sDepthTex;
in vec2 vTexCoord;
void main()
{
#if MSAA_SAMPLERS_ENABLED
    ivec2 c = ivec2(vTexCoord * uViewportLookupScale.xy);
    vec4 depths = vec4(texelFetch(sDepthTex, c + ivec2(-1, -1), 0).r, texelFetch(sDepthTex, c + ivec2(-1, 1), 0).r,
                       texelFetch(sDepthTex, c + ivec2(1, -1), 0).r, texelFetch(sDepthTex, c, 0).r);
#else
    vec4 depths = textureGatherCompat(sDepthTex, vTexCoord, uViewportLookupScale.zw);
#endif
    gl_FragDepth = DEPTH_DOWNSAMPLE_OP(DEPTH_DOWNSAMPLE_OP(depths.x, depths.y), DEPTH_DOWNSAMPLE_OP(depths.z, depths.w));
}
