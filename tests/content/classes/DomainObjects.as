package {
import tevix.display.Sprite;
import tevix.system.ApplicationDomain;
import tevix.utils.ByteArray;
// ApplicationDomain objects: every read of currentDomain and parentDomain
// makes a new object for the domain it names; a domain made by the
// constructor answers null or false until a load binds it, whatever the
// name; domain memory of at least 1024 bytes.
public class DomainObjects extends Sprite {
  public function DomainObjects() {
    var rows:Array = [
      ["currentDomain twice identical", function():* { return ApplicationDomain.currentDomain === ApplicationDomain.currentDomain; }],
      ["currentDomain's parentDomain", function():* { return ApplicationDomain.currentDomain.parentDomain; }],
      ["both reads find this class", function():* { var a:ApplicationDomain = ApplicationDomain.currentDomain, b:ApplicationDomain = ApplicationDomain.currentDomain; return a.getDefinition("DomainObjects") === b.getDefinition("DomainObjects"); }],
      ["child's parentDomain identical to the parent", function():* { var p:ApplicationDomain = ApplicationDomain.currentDomain; return new ApplicationDomain(p).parentDomain === p; }],
      ["child's parentDomain twice identical", function():* { var c:ApplicationDomain = new ApplicationDomain(ApplicationDomain.currentDomain); return c.parentDomain === c.parentDomain; }],
      ["child's parentDomain finds this class", function():* { return new ApplicationDomain(ApplicationDomain.currentDomain).parentDomain.getDefinition("DomainObjects") === DomainObjects; }],
      ["unbound getDefinition", function():* { return new ApplicationDomain().getDefinition("DomainObjects"); }],
      ["unbound getDefinition null", function():* { return new ApplicationDomain().getDefinition(null); }],
      ["unbound hasDefinition", function():* { return new ApplicationDomain().hasDefinition("DomainObjects"); }],
      ["unbound names", function():* { return new ApplicationDomain().getQualifiedDefinitionNames(); }],
      ["unbound domainMemory", function():* { return new ApplicationDomain().domainMemory; }],
      ["getDefinition null", function():* { return ApplicationDomain.currentDomain.getDefinition(null); }],
      ["hasDefinition null", function():* { return ApplicationDomain.currentDomain.hasDefinition(null); }],
      ["domainMemory 1023 bytes", function():* { var b:ByteArray = new ByteArray(); b.length = 1023; ApplicationDomain.currentDomain.domainMemory = b; return "set"; }],
      ["domainMemory 1024 bytes, read by another object", function():* { var b:ByteArray = new ByteArray(); b.length = 1024; ApplicationDomain.currentDomain.domainMemory = b; return ApplicationDomain.currentDomain.domainMemory === b; }],
      ["domainMemory null", function():* { ApplicationDomain.currentDomain.domainMemory = null; return ApplicationDomain.currentDomain.domainMemory; }]
    ];
    for each (var r:Array in rows) {
      var v:*;
      try { v = r[1](); } catch (e:Error) { v = e.name + " " + e.errorID; }
      trace(r[0] + ": " + v);
    }
  }
}
}
