void main()
{
#if defined(HEAT_HAZE)
    gl_FragColor = vec4(1.0);
    return;
#endif
    // Without an atlas (its meta all 0) a quad shows its vertex colour.
    vec4 texel = vec4(1.0);
    if (uAtlasMeta.z > 0.0)
    {
        TextureSettings settings = getTextureSettings(vMaterialSettingsSlotXY);
        vec4 data;
        getTexel(texel, data, vTextureUV, settings.textureMeta1, settings.textureMeta2, settings.wrapping);
#if defined(HDR_SCALE)
        texel = HDRScale(texel, data.x);
#endif
    }
    vec4 colour = texel * vVertexAlbedo;
    colour.a *= colour.a;
    if (colour.a <= uAlphaTestThreshold)
        discard;
#if defined(FOG_DISTANCE) || (defined(LIGHT_SCATTERING) && defined(SUNLIGHT_DIRECT_LIGHTING))
    colour.rgb = ApplyInOutScattering(colour.rgb, vOutScattering, vInScattering);
#endif
    gl_FragColor = colour;
}
