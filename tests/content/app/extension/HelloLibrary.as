package com.example.hello {
import tevix.external.ExtensionContext;

// The extension's script side, from its library movie: a wrapper over its
// context, as an extension ships it.
public class Hello {
  private var m_context:ExtensionContext;
  public function Hello(type:String) { m_context = ExtensionContext.createExtensionContext("com.example.Hello", type); }
  public function get context():ExtensionContext { return m_context; }
  public function greet(name:String):String { return String(m_context.call("greet", name)); }
}
}
