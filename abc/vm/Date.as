// Date. The value, its components, setters and texts are native; the named
// getters, the property forms and the prototype functions are script over
// them.
package {

[native(cls="DateClass", instance="DateObject", methods="auto", construct="override")]
public final dynamic class Date {
    public static const length:int = 7;

    public static native function parse(s:* = undefined):Number;
    public static native function UTC(year:Number, month:Number, date:Number = 1, hours:Number = 0,
                                      minutes:Number = 0, seconds:Number = 0, ms:Number = 0, ...rest):Number;

    public function Date(year:* = undefined, month:* = undefined, date:* = undefined, hours:* = undefined,
                         minutes:* = undefined, seconds:* = undefined, ms:* = undefined) {}

    AS3 native function valueOf():Number;
    AS3 native function getTime():Number;
    private native function _toString(index:int):String;
    private native function _setTime(value:Number):Number;
    private native function _get(index:int):Number;

    private native function _setFullYear(...rest):Number;
    private native function _setMonth(...rest):Number;
    private native function _setDate(...rest):Number;
    private native function _setHours(...rest):Number;
    private native function _setMinutes(...rest):Number;
    private native function _setSeconds(...rest):Number;
    private native function _setMilliseconds(...rest):Number;
    private native function _setUTCFullYear(...rest):Number;
    private native function _setUTCMonth(...rest):Number;
    private native function _setUTCDate(...rest):Number;
    private native function _setUTCHours(...rest):Number;
    private native function _setUTCMinutes(...rest):Number;
    private native function _setUTCSeconds(...rest):Number;
    private native function _setUTCMilliseconds(...rest):Number;

    AS3 function toString():String { return _toString(0); }
    AS3 function toDateString():String { return _toString(1); }
    AS3 function toTimeString():String { return _toString(2); }
    AS3 function toLocaleString():String { return _toString(3); }
    AS3 function toLocaleDateString():String { return _toString(4); }
    AS3 function toLocaleTimeString():String { return _toString(5); }
    AS3 function toUTCString():String { return _toString(6); }

    AS3 function getUTCFullYear():Number { return _get(0); }
    AS3 function getUTCMonth():Number { return _get(1); }
    AS3 function getUTCDate():Number { return _get(2); }
    AS3 function getUTCDay():Number { return _get(3); }
    AS3 function getUTCHours():Number { return _get(4); }
    AS3 function getUTCMinutes():Number { return _get(5); }
    AS3 function getUTCSeconds():Number { return _get(6); }
    AS3 function getUTCMilliseconds():Number { return _get(7); }
    AS3 function getFullYear():Number { return _get(8); }
    AS3 function getMonth():Number { return _get(9); }
    AS3 function getDate():Number { return _get(10); }
    AS3 function getDay():Number { return _get(11); }
    AS3 function getHours():Number { return _get(12); }
    AS3 function getMinutes():Number { return _get(13); }
    AS3 function getSeconds():Number { return _get(14); }
    AS3 function getMilliseconds():Number { return _get(15); }
    AS3 function getTimezoneOffset():Number { return _get(16); }

    AS3 function setTime(t:* = undefined):Number { return _setTime(t); }
    // The setters see only the arguments actually given.
    AS3 function setFullYear(...args):Number { return _setFullYear.AS3::apply(this, args); }
    AS3 function setMonth(...args):Number { return _setMonth.AS3::apply(this, args); }
    AS3 function setDate(...args):Number { return _setDate.AS3::apply(this, args); }
    AS3 function setHours(...args):Number { return _setHours.AS3::apply(this, args); }
    AS3 function setMinutes(...args):Number { return _setMinutes.AS3::apply(this, args); }
    AS3 function setSeconds(...args):Number { return _setSeconds.AS3::apply(this, args); }
    AS3 function setMilliseconds(...args):Number { return _setMilliseconds.AS3::apply(this, args); }
    AS3 function setUTCFullYear(...args):Number { return _setUTCFullYear.AS3::apply(this, args); }
    AS3 function setUTCMonth(...args):Number { return _setUTCMonth.AS3::apply(this, args); }
    AS3 function setUTCDate(...args):Number { return _setUTCDate.AS3::apply(this, args); }
    AS3 function setUTCHours(...args):Number { return _setUTCHours.AS3::apply(this, args); }
    AS3 function setUTCMinutes(...args):Number { return _setUTCMinutes.AS3::apply(this, args); }
    AS3 function setUTCSeconds(...args):Number { return _setUTCSeconds.AS3::apply(this, args); }
    AS3 function setUTCMilliseconds(...args):Number { return _setUTCMilliseconds.AS3::apply(this, args); }

    public function get fullYear():Number { return _get(8); }
    public function set fullYear(v:Number):void { _setFullYear(v); }
    public function get month():Number { return _get(9); }
    public function set month(v:Number):void { _setMonth(v); }
    public function get date():Number { return _get(10); }
    public function set date(v:Number):void { _setDate(v); }
    public function get hours():Number { return _get(12); }
    public function set hours(v:Number):void { _setHours(v); }
    public function get minutes():Number { return _get(13); }
    public function set minutes(v:Number):void { _setMinutes(v); }
    public function get seconds():Number { return _get(14); }
    public function set seconds(v:Number):void { _setSeconds(v); }
    public function get milliseconds():Number { return _get(15); }
    public function set milliseconds(v:Number):void { _setMilliseconds(v); }
    public function get fullYearUTC():Number { return _get(0); }
    public function set fullYearUTC(v:Number):void { _setUTCFullYear(v); }
    public function get monthUTC():Number { return _get(1); }
    public function set monthUTC(v:Number):void { _setUTCMonth(v); }
    public function get dateUTC():Number { return _get(2); }
    public function set dateUTC(v:Number):void { _setUTCDate(v); }
    public function get hoursUTC():Number { return _get(4); }
    public function set hoursUTC(v:Number):void { _setUTCHours(v); }
    public function get minutesUTC():Number { return _get(5); }
    public function set minutesUTC(v:Number):void { _setUTCMinutes(v); }
    public function get secondsUTC():Number { return _get(6); }
    public function set secondsUTC(v:Number):void { _setUTCSeconds(v); }
    public function get millisecondsUTC():Number { return _get(7); }
    public function set millisecondsUTC(v:Number):void { _setUTCMilliseconds(v); }
    public function get time():Number { return _get(17); }
    public function set time(t:Number):void { _setTime(t); }
    public function get timezoneOffset():Number { return _get(16); }
    public function get day():Number { return _get(11); }
    public function get dayUTC():Number { return _get(3); }

    // The prototype functions take any Date as receiver.
    private static function receiver(o:*):Date { return o; }

    prototype.valueOf = function():* { return receiver(this).AS3::valueOf(); };
    prototype.getTime = function():* { return receiver(this).AS3::getTime(); };
    prototype.toString = function():String { return receiver(this).AS3::toString(); };
    prototype.toDateString = function():String { return receiver(this).AS3::toDateString(); };
    prototype.toTimeString = function():String { return receiver(this).AS3::toTimeString(); };
    prototype.toLocaleString = function():String { return receiver(this).AS3::toLocaleString(); };
    prototype.toLocaleDateString = function():String { return receiver(this).AS3::toLocaleDateString(); };
    prototype.toLocaleTimeString = function():String { return receiver(this).AS3::toLocaleTimeString(); };
    prototype.toUTCString = function():String { return receiver(this).AS3::toUTCString(); };
    prototype.toJSON = function(key:* = undefined):* { return this.toString(); };
    prototype.getUTCFullYear = function():* { return receiver(this).AS3::getUTCFullYear(); };
    prototype.getUTCMonth = function():* { return receiver(this).AS3::getUTCMonth(); };
    prototype.getUTCDate = function():* { return receiver(this).AS3::getUTCDate(); };
    prototype.getUTCDay = function():* { return receiver(this).AS3::getUTCDay(); };
    prototype.getUTCHours = function():* { return receiver(this).AS3::getUTCHours(); };
    prototype.getUTCMinutes = function():* { return receiver(this).AS3::getUTCMinutes(); };
    prototype.getUTCSeconds = function():* { return receiver(this).AS3::getUTCSeconds(); };
    prototype.getUTCMilliseconds = function():* { return receiver(this).AS3::getUTCMilliseconds(); };
    prototype.getFullYear = function():* { return receiver(this).AS3::getFullYear(); };
    prototype.getMonth = function():* { return receiver(this).AS3::getMonth(); };
    prototype.getDate = function():* { return receiver(this).AS3::getDate(); };
    prototype.getDay = function():* { return receiver(this).AS3::getDay(); };
    prototype.getHours = function():* { return receiver(this).AS3::getHours(); };
    prototype.getMinutes = function():* { return receiver(this).AS3::getMinutes(); };
    prototype.getSeconds = function():* { return receiver(this).AS3::getSeconds(); };
    prototype.getMilliseconds = function():* { return receiver(this).AS3::getMilliseconds(); };
    prototype.getTimezoneOffset = function():* { return receiver(this).AS3::getTimezoneOffset(); };
    prototype.setTime = function(t:* = undefined):* { return receiver(this).AS3::setTime(t); };
    prototype.setFullYear = function(...args):* { return receiver(this).AS3::setFullYear.AS3::apply(this, args); };
    prototype.setMonth = function(...args):* { return receiver(this).AS3::setMonth.AS3::apply(this, args); };
    prototype.setDate = function(...args):* { return receiver(this).AS3::setDate.AS3::apply(this, args); };
    prototype.setHours = function(...args):* { return receiver(this).AS3::setHours.AS3::apply(this, args); };
    prototype.setMinutes = function(...args):* { return receiver(this).AS3::setMinutes.AS3::apply(this, args); };
    prototype.setSeconds = function(...args):* { return receiver(this).AS3::setSeconds.AS3::apply(this, args); };
    prototype.setMilliseconds = function(...args):* {
        return receiver(this).AS3::setMilliseconds.AS3::apply(this, args);
    };
    prototype.setUTCFullYear = function(...args):* {
        return receiver(this).AS3::setUTCFullYear.AS3::apply(this, args);
    };
    prototype.setUTCMonth = function(...args):* { return receiver(this).AS3::setUTCMonth.AS3::apply(this, args); };
    prototype.setUTCDate = function(...args):* { return receiver(this).AS3::setUTCDate.AS3::apply(this, args); };
    prototype.setUTCHours = function(...args):* { return receiver(this).AS3::setUTCHours.AS3::apply(this, args); };
    prototype.setUTCMinutes = function(...args):* {
        return receiver(this).AS3::setUTCMinutes.AS3::apply(this, args);
    };
    prototype.setUTCSeconds = function(...args):* {
        return receiver(this).AS3::setUTCSeconds.AS3::apply(this, args);
    };
    prototype.setUTCMilliseconds = function(...args):* {
        return receiver(this).AS3::setUTCMilliseconds.AS3::apply(this, args);
    };
    Object._dontEnumPrototype(prototype);
}

}
