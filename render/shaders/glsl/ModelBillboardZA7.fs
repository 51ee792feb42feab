void main()
{
#if defined(HEAT_HAZE)
    gl_FragColor = vec4(1.0);
    return;
#endif
    // Without an atlas (its meta all 0) a quad shows its vertex colour.
    vec4 colour = vVertexAlbedo;
    if (uAtlasMeta.z > 0.0)
    {
        TextureSettings settings = getTextureSettings(vMaterialSettingsSlotXY);
        vec4 texel;
        vec4 data;
        vec4 metalRough;
        getTexel(texel, data, metalRough, vTextureUV, settings.textureMeta1, settings.textureMeta2, settings.textureMeta3, settings.wrapping);
#if defined(ETC_CHANNEL_SWIZZLE)
        data = data.wzyx;
#endif
        colour = texel * vVertexAlbedo;
        vec3 emissive = mix(colour.rgb, settings.emissiveColourAndEmissiveSource.rgb, settings.emissiveColourAndEmissiveSource.a) * (1.0 + settings.emissiveScale);
        colour.rgb = mix(colour.rgb, emissive, data.x);
    }
    colour.a *= colour.a;
    if (colour.a <= uAlphaTestThreshold)
        discard;
#if defined(FOG_DISTANCE) || (defined(LIGHT_SCATTERING) && defined(SUNLIGHT_DIRECT_LIGHTING))
    colour.rgb = ApplyInOutScattering(colour.rgb, vOutScattering, vInScattering);
#endif
    gl_FragColor = colour;
}
